#include "base/terminal_charset.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "base/charset.h"
#include "base/sjis.h"

namespace rovak {

namespace {
constexpr uint8_t kEucKanaPrefix = 0x8E;  // SS2: a half-width katakana follows
constexpr uint8_t kEucHighBits = 0x80;

// Lower case, without "-" and "_": "Shift_JIS" and "shift-jis" are one name.
std::string Folded(std::string_view name) {
  std::string s;
  for (char c : name)
    if (c != '-' && c != '_') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Name {
  const char* folded;
  TerminalCharset charset;
};
constexpr Name kNames[] = {
    {"utf8", TerminalCharset::Utf8},     {"eucjp", TerminalCharset::EucJp}, {"ujis", TerminalCharset::EucJp},
    {"sjis", TerminalCharset::Sjis},     {"shiftjis", TerminalCharset::Sjis}, {"cp932", TerminalCharset::Sjis},
    {"windows31j", TerminalCharset::Sjis},
};

// NEC's row 13 repeats nine signs of JIS X 0208's row 2; EUC-JP has them there.
struct RowTwoSign {
  uint8_t trail;
  uint16_t euc;
};
constexpr uint8_t kNecRowLead = 0x87;
constexpr RowTwoSign kRowTwoSigns[] = {{0x90, 0xA2E2}, {0x91, 0xA2E1}, {0x92, 0xA2E9}, {0x95, 0xA2E5}, {0x96, 0xA2DD},
                                       {0x97, 0xA2DC}, {0x9A, 0xA2E8}, {0x9B, 0xA2C1}, {0x9C, 0xA2C0}};
constexpr uint8_t kFirstIbmLead = 0xED;  // from here on the IBM and user-defined rows: no place in EUC-JP

// A Shift-JIS character's EUC-JP bytes: JIS X 0208 rows with the high bits
// set (NEC's row 13 among them), half-width katakana behind SS2.
std::string EucOf(std::string_view c) {
  const auto lead = static_cast<uint8_t>(c[0]);
  if (c.size() == 1) {
    if (lead < 0x80) return std::string(c);
    if (lead >= 0xA1 && lead <= 0xDF) return {static_cast<char>(kEucKanaPrefix), static_cast<char>(lead)};
    return "";
  }
  if (lead >= kFirstIbmLead) return "";
  const auto trail = static_cast<uint8_t>(c[1]);
  uint16_t euc = SjisToJis(lead, trail) | (kEucHighBits << 8 | kEucHighBits);
  if (lead == kNecRowLead)
    for (const RowTwoSign& s : kRowTwoSigns)
      if (s.trail == trail) euc = s.euc;
  return {static_cast<char>(euc >> 8), static_cast<char>(euc & 0xFF)};
}
}  // namespace

std::optional<TerminalCharset> ParseTerminalCharset(std::string_view name) {
  const std::string folded = Folded(name);
  for (const Name& n : kNames)
    if (folded == n.folded) return n.charset;
  return std::nullopt;
}

TerminalCharset LocaleCharset() {
  const char* codeset = nl_langinfo(CODESET);
  const std::optional<TerminalCharset> c = ParseTerminalCharset(codeset ? codeset : "");
  return c.value_or(TerminalCharset::Utf8);
}

TerminalCharset ChooseTerminalCharset(const std::optional<std::string>& option) {
  if (option) {
    if (auto c = ParseTerminalCharset(*option)) return *c;
    throw std::invalid_argument("bad --charset value \"" + *option + "\": give utf-8, euc-jp or sjis");
  }
  if (const char* env = std::getenv("ROVAK_CHARSET"); env && *env) {
    if (auto c = ParseTerminalCharset(env)) return *c;
    throw std::invalid_argument(std::string("bad ROVAK_CHARSET value \"") + env + "\": give utf-8, euc-jp or sjis");
  }
  return LocaleCharset();
}

std::string SjisCharForTerminal(std::string_view c, TerminalCharset charset) {
  if (charset == TerminalCharset::Sjis) return std::string(c);
  std::string utf8 = SjisToUtf8(c);
  if (std::all_of(utf8.begin(), utf8.end(), [](char b) { return b == '?'; }) && utf8.size() == c.size() &&
      c != utf8)
    return "";
  return charset == TerminalCharset::Utf8 ? utf8 : EucOf(c);
}

std::string SjisForTerminal(std::string_view sjis, TerminalCharset charset) {
  switch (charset) {
    case TerminalCharset::Sjis: return std::string(sjis);
    case TerminalCharset::Utf8: return SjisToUtf8(sjis);
    case TerminalCharset::EucJp: break;
  }
  std::string out;
  for (size_t i = 0; i < sjis.size();) {
    size_t n = SjisCharLength(sjis, i);
    std::string one = SjisCharForTerminal(sjis.substr(i, n), charset);
    // A lead byte whose next byte makes no character is a character of its own.
    if (one.empty() && n == 2 && SjisCharForTerminal(sjis.substr(i, n), TerminalCharset::Utf8).empty())
      one = SjisCharForTerminal(sjis.substr(i, n = 1), charset);
    out += one.empty() ? std::string(n, '?') : one;
    i += n;
  }
  return out;
}

}  // namespace rovak
