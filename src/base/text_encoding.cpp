#include "base/text_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cctype>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "base/iconv.h"
#include "base/sjis.h"

namespace rovak {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
// Bytes that read as no character decode to kUnreadable plus their first byte,
// beyond every character, so that the count can name them.
constexpr char32_t kUnreadable = 0x110000;
constexpr char32_t Unreadable(uint8_t b) { return kUnreadable | b; }
constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// Characters that Japanese text from other systems writes in their JIS form,
// and the character code page 932 has for each; the yen sign and overline are
// the bytes 0x5C and 0x7E, which the machine shows as those two.
struct Remap {
  char32_t from, to;
};
constexpr Remap kRemaps[] = {
    {0x301C, 0xFF5E},  // wave dash               → fullwidth tilde    0x8160
    {0x2212, 0xFF0D},  // minus sign              → fullwidth hyphen   0x817C
    {0x2016, 0x2225},  // double vertical line    → parallel to        0x8161
    {0x2014, 0x2015},  // em dash                 → horizontal bar     0x815C
    {0x00A2, 0xFFE0},  // cent sign               → fullwidth cent     0x8191
    {0x00A3, 0xFFE1},  // pound sign              → fullwidth pound    0x8192
    {0x00AC, 0xFFE2},  // not sign                → fullwidth not      0x81CA
    {0x00A6, 0xFFE4},  // broken bar              → fullwidth broken   0xFA55
    {0x00A5, 0x005C},  // yen sign                → 0x5C
    {0x203E, 0x007E},  // overline                → 0x7E
};

char32_t Remapped(char32_t c) {
  for (const Remap& r : kRemaps)
    if (r.from == c) return r.to;
  return c;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

struct Utf8Char {
  char32_t code;
  size_t length;  // 0: the bytes here are not well-formed UTF-8
};

// The character at s[i], held to the well-formed forms: no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut short.
Utf8Char NextUtf8(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) return {b, 1};
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t code;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, code = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, code = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {0, 0};
  }
  if (i + length > s.size()) return {0, 0};
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<uint8_t>(s[i + k]);
    if (k == 1 ? c < low || c > high : !IsContinuation(c)) return {0, 0};
    code = code << 6 | (c & 0x3F);
  }
  return {code, length};
}

struct Utf8Scan {
  bool wellFormed = true;
  bool multiByte = false;     // a sequence of two or more bytes
  bool longSequence = false;  // one of three or four
  bool c1Control = false;
};

Utf8Scan ScanUtf8(std::string_view s) {
  Utf8Scan scan;
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = NextUtf8(s, i);
    if (c.length == 0) {
      scan.wellFormed = false;
      break;
    }
    scan.multiByte |= c.length > 1;
    scan.longSequence |= c.length > 2;
    scan.c1Control |= c.code >= 0x80 && c.code <= 0x9F;
    i += c.length;
  }
  return scan;
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = NextUtf8(s, i);
    out += c.length ? c.code : Unreadable(static_cast<uint8_t>(s[i]));
    i += c.length ? c.length : 1;
  }
  return out;
}

std::u32string DecodeUtf16(std::string_view s, bool bigEndian) {
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<uint8_t>(s[i]), b = static_cast<uint8_t>(s[i + 1]);
    return bigEndian ? a << 8 | b : b << 8 | a;
  };
  std::u32string out;
  out.reserve(s.size() / 2 + 1);
  size_t i = 0;
  for (; i + 1 < s.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
      const char32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        out += 0x10000 + ((u - 0xD800) << 10 | (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    out += u >= 0xD800 && u <= 0xDFFF ? Unreadable(static_cast<uint8_t>(s[bigEndian ? i : i + 1])) : u;
  }
  if (i < s.size()) out += Unreadable(static_cast<uint8_t>(s[i]));  // an odd byte at the end
  return out;
}

Iconv& Opened(std::unique_ptr<Iconv>& d, const char* to, const char* from) {
  if (!d) d = std::make_unique<Iconv>(to, from);
  if (!d->valid()) throw std::runtime_error(std::string("this system cannot convert from ") + from + " to " + to);
  d->Reset();
  return *d;
}

// The character of one code page 932 code; 0 when it has none.
char32_t Cp932Character(uint16_t code) {
  thread_local std::unique_ptr<Iconv> d;
  Iconv& cd = Opened(d, kUtf32, "CP932");
  const char two[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
  const char* src = two;
  size_t left = 2;
  std::string out;
  if (!cd.Run(src, left, out) || out.size() != sizeof(char32_t)) return 0;
  char32_t c;
  std::memcpy(&c, out.data(), sizeof c);
  return c;
}

// Lead bytes whose codes the document code holds (JIS rows 0x21 to 0x7E),
// and the IBM extensions' lead bytes.
bool DocumentLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
constexpr uint8_t kFirstIbmLead = 0xFA, kLastIbmLead = 0xFC;

// For each IBM-extension code, the code of the same character where the
// document code holds it, or 0: found by reading the code page itself, so
// that every pair it has is taken, not a list copied from it.
const std::array<uint16_t, 3 * 256>& IbmTwins() {
  static const std::array<uint16_t, 3 * 256> twins = [] {
    std::array<uint16_t, 3 * 256> t{};
    std::vector<std::pair<char32_t, uint16_t>> ibm;
    for (int lead = kFirstIbmLead; lead <= kLastIbmLead; ++lead)
      for (int trail = 0x40; trail <= 0xFC; ++trail)
        if (char32_t c = Cp932Character(static_cast<uint16_t>(lead << 8 | trail))) ibm.push_back({c, lead << 8 | trail});
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
      if (!DocumentLead(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
        const char32_t c = Cp932Character(code);
        if (!c) continue;
        for (const auto& [ch, from] : ibm)
          if (ch == c && !t[from - (kFirstIbmLead << 8)]) t[from - (kFirstIbmLead << 8)] = code;
      }
    }
    return t;
  }();
  return twins;
}

// Moves the IBM-extension codes of a code page 932 text to their twins and
// adds the codes that still lie beyond the document code to `lost`; then
// gives every lost character its line. `lost` holds the substitutes made so
// far, in order.
void Place(std::string& text, std::vector<LostCharacter>& lost) {
  std::vector<LostCharacter> all;
  all.reserve(lost.size());
  auto substitute = lost.begin();
  uint32_t line = 1;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLength(text, i);
    while (substitute != lost.end() && substitute->at == i) {
      all.push_back(*substitute++);
      all.back().line = line;
    }
    const auto lead = static_cast<uint8_t>(text[i]);
    if (n == 2 && !IsSjisTrail(static_cast<uint8_t>(text[i + 1]))) {
      all.push_back({.at = i, .line = line, .byte = lead});  // a lead byte with no trail byte after it
    } else if (n == 2 && IsUserDefinedLead(lead)) {
      uint16_t code = static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[i + 1]));
      if (lead >= kFirstIbmLead)
        if (const uint16_t twin = IbmTwins()[code - (kFirstIbmLead << 8)]) {
          text[i] = static_cast<char>(twin >> 8);
          text[i + 1] = static_cast<char>(twin);
          code = 0;
        }
      if (code) all.push_back({.at = i, .line = line, .character = Cp932Character(code), .code = code});
    }
    if (text[i] == '\n') ++line;
    i += n;
  }
  lost = std::move(all);
}

Cp932Text ToCp932(std::u32string text) {
  for (char32_t& c : text) c = Remapped(c);
  Cp932Text out;
  out.bytes.reserve(text.size() * 2);
  thread_local std::unique_ptr<Iconv> d;
  Iconv& cd = Opened(d, "CP932", kUtf32);
  const char* src = reinterpret_cast<const char*>(text.data());
  size_t left = text.size() * sizeof(char32_t);
  while (!cd.Run(src, left, out.bytes)) {
    char32_t c;
    std::memcpy(&c, src, sizeof c);
    LostCharacter lost{.at = out.bytes.size()};
    if (c >= kUnreadable)
      lost.byte = static_cast<int>(c & 0xFF);
    else
      lost.character = c;
    out.lost.push_back(lost);
    out.bytes += kSjisSubstitute;
    src += sizeof(char32_t);
    left -= sizeof(char32_t);
    cd.Reset();
  }
  Place(out.bytes, out.lost);
  return out;
}

bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// The length of the EUC-JP character at s[i]: 1 for ASCII, 2 for a JIS X 0208
// pair or a half-width katakana after 0x8E, 3 for a JIS X 0212 character after
// 0x8F; 0 when the bytes there are not EUC-JP.
size_t EucLength(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  auto at = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
  if (b < 0x80) return 1;
  if (b == 0x8E) return at(1) >= 0xA1 && at(1) <= 0xDF ? 2 : 0;
  if (b == 0x8F) return IsEucByte(at(1)) && IsEucByte(at(2)) ? 3 : 0;
  if (IsEucByte(b)) return IsEucByte(at(1)) ? 2 : 0;
  return 0;
}

std::u32string DecodeEucJp(std::string_view s) {
  thread_local std::unique_ptr<Iconv> d;
  Iconv& cd = Opened(d, kUtf32, "EUC-JP-MS");
  std::string out;
  out.reserve(s.size() * 2);
  const char* src = s.data();
  size_t left = s.size();
  std::u32string text;
  auto take = [&] {
    const size_t n = out.size() / sizeof(char32_t);
    const size_t at = text.size();
    text.resize(at + n);
    std::memcpy(text.data() + at, out.data(), n * sizeof(char32_t));
    out.clear();
  };
  while (!cd.Run(src, left, out)) {
    take();
    // Bytes that are no EUC-JP, or a code the conversion does not know: one
    // unreadable character, as long as the character there would be.
    const size_t at = static_cast<size_t>(src - s.data());
    const size_t n = std::max<size_t>(EucLength(s, at), 1);
    text += Unreadable(static_cast<uint8_t>(s[at]));
    src += n;
    left -= n;
    cd.Reset();
  }
  take();
  return text;
}

// ISO-2022-JP as EUC-JP: the pairs of JIS X 0208 (ESC $ @, ESC $ B) and of
// JIS X 0212 (ESC $ ( D) with their high bits set, the latter after 0x8F;
// half-width katakana (ESC ( I, or between SO and SI) after 0x8E. `whole`
// turns false at an escape it does not know or a pair cut short.
std::string Iso2022ToEuc(std::string_view s, bool* whole = nullptr) {
  enum class Set { Ascii, Jis0208, Jis0212, Kana } set = Set::Ascii;
  bool shifted = false;  // SO: half-width katakana
  bool ok = true;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0x1B) {
      const std::string_view rest = s.substr(i + 1);
      struct Escape {
        std::string_view bytes;
        Set set;
      };
      constexpr Escape kEscapes[] = {{"(B", Set::Ascii},   {"(J", Set::Ascii},    {"(I", Set::Kana},
                                     {"$@", Set::Jis0208}, {"$B", Set::Jis0208}, {"$(B", Set::Jis0208},
                                     {"$(Q", Set::Jis0208}, {"$(O", Set::Jis0208}, {"$(D", Set::Jis0212}};
      bool known = false;
      for (const Escape& e : kEscapes)
        if (rest.starts_with(e.bytes)) {
          set = e.set;
          i += e.bytes.size();
          known = true;
          break;
        }
      if (!known) ok = false, out += s[i];
      continue;
    }
    if (b == 0x0E || b == 0x0F) {
      shifted = b == 0x0E;
      continue;
    }
    if (b < 0x21 || b > 0x7E) {  // controls, blanks and 8-bit bytes stand for themselves
      out += s[i];
      if (b >= 0x80) ok = false;
      continue;
    }
    if (shifted || set == Set::Kana) {
      out += '\x8E', out += static_cast<char>(b | 0x80);
    } else if (set == Set::Ascii) {
      out += s[i];
    } else if (i + 1 < s.size() && s[i + 1] >= 0x21 && s[i + 1] <= 0x7E) {
      if (set == Set::Jis0212) out += '\x8F';
      out += static_cast<char>(b | 0x80), out += static_cast<char>(s[++i] | 0x80);
    } else {
      ok = false;
      out += static_cast<char>(b | 0x80);  // half a pair: unreadable
    }
  }
  if (whole) *whole = ok;
  return out;
}

bool LooksIso2022Jp(std::string_view s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  if (s.find("\x1B$B") == std::string_view::npos && s.find("\x1B$@") == std::string_view::npos &&
      s.find("\x1B$(D") == std::string_view::npos)
    return false;
  bool whole = false;
  Iso2022ToEuc(s, &whole);
  return whole;
}

bool LooksEucJp(std::string_view s) {
  bool multiByte = false;
  for (size_t i = 0; i < s.size();) {
    const size_t n = EucLength(s, i);
    if (n == 0) return false;
    multiByte |= n > 1;
    i += n;
  }
  if (!multiByte) return false;
  if (!ReadsAsCp932(s)) return true;
  for (size_t i = 0; i < s.size(); i += SjisCharLength(s, i))
    if (IsSjisLead(static_cast<uint8_t>(s[i]))) return true;
  return false;
}

// UTF-16 without a mark: NUL bytes, all on one side of the code units, and
// nothing but text characters.
std::optional<TextForm> LooksUtf16(std::string_view s) {
  if (s.size() < 2 || s.size() % 2) return std::nullopt;
  size_t even = 0, odd = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\0') (i % 2 ? odd : even) += 1;
  if ((even == 0) == (odd == 0)) return std::nullopt;
  const bool bigEndian = even > 0;
  for (char32_t c : DecodeUtf16(s, bigEndian)) {
    if (c >= kUnreadable || c == 0xFFFE || c == 0xFFFF) return std::nullopt;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) return std::nullopt;
  }
  return bigEndian ? TextForm::Utf16Be : TextForm::Utf16Le;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool ReadsAsCp932(std::string_view s) {
  // Into the C library's own wide characters: one step of conversion, where
  // UTF-32 would take a second.
  thread_local std::unique_ptr<Iconv> d;
  return Opened(d, "WCHAR_T", "CP932").Converts(s);
}

std::optional<TextEncoding> ParseTextEncoding(std::string_view name) {
  struct Name {
    std::string_view name;
    TextEncoding encoding;
  };
  constexpr Name kNames[] = {
      {"auto", TextEncoding::Auto},         {"utf-8", TextEncoding::Utf8},        {"utf8", TextEncoding::Utf8},
      {"sjis", TextEncoding::Sjis},         {"shift-jis", TextEncoding::Sjis},    {"shift_jis", TextEncoding::Sjis},
      {"cp932", TextEncoding::Sjis},        {"euc-jp", TextEncoding::EucJp},      {"eucjp", TextEncoding::EucJp},
      {"euc_jp", TextEncoding::EucJp},      {"iso-2022-jp", TextEncoding::Iso2022Jp}, {"jis", TextEncoding::Iso2022Jp},
      {"utf-16le", TextEncoding::Utf16Le},  {"utf-16be", TextEncoding::Utf16Be},
  };
  for (const Name& n : kNames)
    if (EqualsIgnoringCase(name, n.name)) return n.encoding;
  return std::nullopt;
}

std::string_view TextFormName(TextForm form) {
  switch (form) {
    case TextForm::Sjis: return "sjis";
    case TextForm::Utf8: return "utf-8";
    case TextForm::Utf16Le: return "utf-16le";
    case TextForm::Utf16Be: return "utf-16be";
    case TextForm::EucJp: return "euc-jp";
    case TextForm::Iso2022Jp: return "iso-2022-jp";
  }
  return "";
}

TextForm DetectTextForm(std::string_view bytes, TextEncoding choice) {
  switch (choice) {
    case TextEncoding::Sjis: return TextForm::Sjis;
    case TextEncoding::EucJp: return TextForm::EucJp;
    case TextEncoding::Iso2022Jp: return TextForm::Iso2022Jp;
    case TextEncoding::Utf16Le: return TextForm::Utf16Le;
    case TextEncoding::Utf16Be: return TextForm::Utf16Be;
    case TextEncoding::Auto:
    case TextEncoding::Utf8: break;
  }
  if (bytes.starts_with(kUtf16LeMark)) return TextForm::Utf16Le;
  if (bytes.starts_with(kUtf16BeMark)) return TextForm::Utf16Be;
  if (choice == TextEncoding::Utf8 || bytes.starts_with(kUtf8Mark)) return TextForm::Utf8;
  // A text read byte by byte ends at its first ^Z or 0xFF: it is judged by
  // what comes before them.
  const size_t endOfFile = bytes.find('\x1A');
  const std::string_view judged = bytes.substr(0, std::min(endOfFile, bytes.substr(0, endOfFile).find('\xFF')));
  const Utf8Scan scan = ScanUtf8(judged);
  if (scan.wellFormed && scan.multiByte && !scan.c1Control && (scan.longSequence || !ReadsAsCp932(judged)))
    return TextForm::Utf8;
  if (const auto utf16 = LooksUtf16(bytes)) return *utf16;
  if (LooksIso2022Jp(judged)) return TextForm::Iso2022Jp;
  if (LooksEucJp(judged)) return TextForm::EucJp;
  return TextForm::Sjis;
}

Cp932Text TextToCp932(std::string_view bytes, TextEncoding choice) {
  return TextToCp932(bytes, DetectTextForm(bytes, choice));
}

Cp932Text TextToCp932(std::string_view bytes, TextForm form) {
  switch (form) {
    case TextForm::Sjis: {
      Cp932Text out{std::string(bytes), {}};
      Place(out.bytes, out.lost);
      return out;
    }
    case TextForm::Utf8:
      if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
      return ToCp932(DecodeUtf8(bytes));
    case TextForm::Utf16Le:
      if (bytes.starts_with(kUtf16LeMark)) bytes.remove_prefix(kUtf16LeMark.size());
      return ToCp932(DecodeUtf16(bytes, false));
    case TextForm::Utf16Be:
      if (bytes.starts_with(kUtf16BeMark)) bytes.remove_prefix(kUtf16BeMark.size());
      return ToCp932(DecodeUtf16(bytes, true));
    case TextForm::EucJp: return ToCp932(DecodeEucJp(bytes));
    case TextForm::Iso2022Jp: return ToCp932(DecodeEucJp(Iso2022ToEuc(bytes)));
  }
  return {};
}

bool SjisNeedsPlacing(std::string_view sjis) {
  for (size_t i = 0; i + 1 < sjis.size(); ++i) {  // a lead byte that ends the text is a character alone
    const auto lead = static_cast<uint8_t>(sjis[i]);
    if (!IsSjisLead(lead)) continue;
    if (IsUserDefinedLead(lead) || !IsSjisTrail(static_cast<uint8_t>(sjis[++i]))) return true;
  }
  return false;
}

std::string FileNameToSjis(std::string_view name) {
  const Utf8Scan scan = ScanUtf8(name);
  if (!scan.wellFormed || !scan.multiByte) return std::string(name);
  return ToCp932(DecodeUtf8(name)).bytes;
}

}  // namespace rovak
