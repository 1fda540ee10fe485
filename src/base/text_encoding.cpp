#include "base/text_encoding.h"

#include <iconv.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace rovak {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;  // a malformed sequence; it has no form, so it ends as the substitute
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
    out += c.length ? c.code : kReplacement;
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
    out += u >= 0xD800 && u <= 0xDFFF ? kReplacement : u;
  }
  if (i < s.size()) out += kReplacement;  // an odd byte at the end
  return out;
}

// One iconv descriptor, for one whole conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("this system cannot convert from ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts from `src` as far as it goes, appending to `out`; false when it
  // stops at input that has no form in the target (`src` then points at it).
  bool Run(char*& src, size_t& left, std::string& out) {
    char buffer[4096];
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

bool ReadsAsCp932(std::string_view s) {
  Converter cd(kUtf32, "CP932");
  char* src = const_cast<char*>(s.data());
  size_t left = s.size();
  std::string out;
  return cd.Run(src, left, out);
}

Cp932Text ToCp932(std::u32string text) {
  for (char32_t& c : text) c = Remapped(c);
  Cp932Text out;
  out.bytes.reserve(text.size() * 2);
  Converter cd("CP932", kUtf32);
  char* src = reinterpret_cast<char*>(text.data());
  size_t left = text.size() * sizeof(char32_t);
  while (!cd.Run(src, left, out.bytes)) {
    out.substitutes.push_back(out.bytes.size());
    out.bytes += kSjisSubstitute;
    src += sizeof(char32_t);
    left -= sizeof(char32_t);
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<TextEncoding> ParseTextEncoding(std::string_view name) {
  if (EqualsIgnoringCase(name, "auto")) return TextEncoding::Auto;
  for (std::string_view n : {"utf-8", "utf8"})
    if (EqualsIgnoringCase(name, n)) return TextEncoding::Utf8;
  for (std::string_view n : {"sjis", "shift-jis", "shift_jis", "cp932"})
    if (EqualsIgnoringCase(name, n)) return TextEncoding::Sjis;
  return std::nullopt;
}

TextForm DetectTextForm(std::string_view bytes, TextEncoding choice) {
  if (choice == TextEncoding::Sjis) return TextForm::Sjis;
  if (bytes.starts_with(kUtf16LeMark)) return TextForm::Utf16Le;
  if (bytes.starts_with(kUtf16BeMark)) return TextForm::Utf16Be;
  if (choice == TextEncoding::Utf8 || bytes.starts_with(kUtf8Mark)) return TextForm::Utf8;
  const Utf8Scan scan = ScanUtf8(bytes);
  if (!scan.wellFormed || !scan.multiByte || scan.c1Control) return TextForm::Sjis;
  return scan.longSequence || !ReadsAsCp932(bytes) ? TextForm::Utf8 : TextForm::Sjis;
}

Cp932Text TextToCp932(std::string_view bytes, TextEncoding choice) {
  return TextToCp932(bytes, DetectTextForm(bytes, choice));
}

Cp932Text TextToCp932(std::string_view bytes, TextForm form) {
  switch (form) {
    case TextForm::Sjis:
      return {std::string(bytes), {}};
    case TextForm::Utf8:
      if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
      return ToCp932(DecodeUtf8(bytes));
    case TextForm::Utf16Le:
      return ToCp932(DecodeUtf16(bytes.substr(kUtf16LeMark.size()), false));
    case TextForm::Utf16Be:
      return ToCp932(DecodeUtf16(bytes.substr(kUtf16BeMark.size()), true));
  }
  return {};
}

std::string FileNameToSjis(std::string_view name) {
  const Utf8Scan scan = ScanUtf8(name);
  if (!scan.wellFormed || !scan.multiByte) return std::string(name);
  return ToCp932(DecodeUtf8(name)).bytes;
}

}  // namespace rovak
