#include "rules/title.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "base/sjis.h"

namespace rovak {

namespace {

constexpr size_t kBaseNameCharacters = 12;

// The full-width forms of the ASCII symbols; letters and digits are computed.
struct WideSymbol {
  char ascii;
  uint16_t sjis;
};
constexpr WideSymbol kWideSymbols[] = {
    {' ', 0x8140}, {'!', 0x8149}, {'"', 0x8168}, {'#', 0x8194}, {'$', 0x8190}, {'%', 0x8193}, {'&', 0x8195},
    {'\'', 0x8166}, {'(', 0x8169}, {')', 0x816A}, {'*', 0x8196}, {'+', 0x817B}, {',', 0x8143}, {'-', 0x817C},
    {'.', 0x8144}, {'/', 0x815E}, {':', 0x8146}, {';', 0x8147}, {'<', 0x8183}, {'=', 0x8181}, {'>', 0x8184},
    {'?', 0x8148}, {'@', 0x8197}, {'[', 0x816D}, {'\\', 0x818F}, {']', 0x816E}, {'^', 0x814F}, {'_', 0x8151},
    {'`', 0x8165}, {'{', 0x816F}, {'|', 0x8162}, {'}', 0x8170}, {'~', 0x8150},
};

// Half-width katakana 0xA1 to 0xDF, each as its full-width character (voicing
// marks stay marks of their own, so every byte is one character of the title).
constexpr std::string_view kWideKatakana =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
    "マミムメモヤユヨラリルレロワン゛゜";
constexpr uint8_t kFirstHalfKatakana = 0xA1, kLastHalfKatakana = 0xDF;

uint16_t WideAscii(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint16_t>(0x824F + (c - '0'));
  if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(0x8260 + (c - 'A'));
  if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(0x8281 + (c - 'a'));
  for (const WideSymbol& s : kWideSymbols)
    if (static_cast<uint8_t>(s.ascii) == c) return s.sjis;
  return 0;
}

void AppendPair(std::string& out, uint16_t sjis) {
  out += static_cast<char>(sjis >> 8);
  out += static_cast<char>(sjis & 0xFF);
}

// The part after the last colon, backslash or slash (the host's folder
// separator), of that its last 12 characters.
}  // namespace

std::string BaseName(std::string_view name) {
  std::vector<size_t> starts;  // where each character of the base name begins
  for (size_t i = 0; i < name.size(); i += SjisWholeCharLength(name, i)) {
    if (name[i] == ':' || name[i] == '\\' || name[i] == '/')
      starts.clear();
    else
      starts.push_back(i);
  }
  if (starts.empty()) return {};
  return std::string(name.substr(starts[starts.size() - std::min(starts.size(), kBaseNameCharacters)]));
}

void MakeNewDocumentTitle(FormatSettings& f, std::string_view inputFileNameSjis, const Clock& clock) {
  static const std::string kHead = Sjis("変換"), kBlank = Sjis("　");  // once a run: put titles many texts
  std::string title = kHead;
  std::string base = BaseName(inputFileNameSjis);
  ToFullWidth(base);
  title += base;
  std::string wideStamp = TitleTimeStamp(clock);
  ToFullWidth(wideStamp);
  title += wideStamp;
  while (title.size() < kTitleBytes) title += kBlank;
  title.resize(kTitleBytes);  // never more: the base name has at most 12 characters
  std::memcpy(f.title, title.data(), kTitleBytes);
  f.title[kTitleBytes] = 0;
}

void ToFullWidth(std::string& text) {
  static const std::string katakana = Sjis(kWideKatakana);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const size_t length = SjisWholeCharLength(text, i);
    if (length == 2) {
      out.append(text, i, 2);
    } else if (b >= 0x20 && b <= 0x7E) {
      AppendPair(out, WideAscii(b));
    } else if (b >= kFirstHalfKatakana && b <= kLastHalfKatakana) {
      out.append(katakana, 2 * static_cast<size_t>(b - kFirstHalfKatakana), 2);
    }
    i += length;
  }
  text = out;
}

std::string TitleTimeStamp(const Clock& clock) {
  const std::tm now = clock.Now();
  // The hour counts from 1 (01 to 24).
  auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
  char stamp[7];
  std::snprintf(stamp, sizeof stamp, "%02u%02u%02u", two(now.tm_mday), two(now.tm_hour + 1), two(now.tm_min));
  return stamp;
}

}  // namespace rovak
