// Texts and file names as the host has them (UTF-8, UTF-16, EUC-JP,
// ISO-2022-JP, Shift-JIS), turned into the program's Shift-JIS (code page 932)
// with every code where the disk's document code can hold it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rovak {

// What the user asks for: read the text as it looks, or as the one named.
enum class TextEncoding { Auto, Utf8, Sjis, EucJp, Iso2022Jp, Utf16Le, Utf16Be };

// How a text is read.
enum class TextForm { Sjis, Utf8, Utf16Le, Utf16Be, EucJp, Iso2022Jp };

// "auto", "utf-8" (or "utf8"), "sjis" (or "shift-jis", "shift_jis", "cp932"),
// "euc-jp" (or "eucjp", "euc_jp"), "iso-2022-jp" (or "jis"), "utf-16le",
// "utf-16be", in any case.
std::optional<TextEncoding> ParseTextEncoding(std::string_view name);
// The names a usage message lists: "auto, utf-8, sjis, euc-jp, iso-2022-jp, utf-16le or utf-16be".
inline constexpr std::string_view kTextEncodingNames =
    "auto, utf-8, sjis, euc-jp, iso-2022-jp, utf-16le or utf-16be";

// The name of a form, as --encoding takes it.
std::string_view TextFormName(TextForm form);

// Auto: a text that starts with a UTF-8 or UTF-16 byte-order mark is read as
// marked. Otherwise it is UTF-8 when it is well-formed UTF-8, holds at least
// one multi-byte sequence, holds no C1 control character (U+0080 to U+009F,
// which no real text has, but which a half-width katakana before a double-byte
// character makes), and either holds a sequence of three or four bytes or does
// not read as code page 932. So a text whose only non-ASCII characters are
// two-byte sequences that are also half-width katakana pairs ("ﾂｱ" is the bytes
// of "±") stays Shift-JIS. Then, in this order: UTF-16 without a mark when it
// holds NUL bytes, all at odd offsets (little-endian) or all at even ones
// (big-endian), and reads as well-formed UTF-16 of text characters;
// ISO-2022-JP when it is 7-bit and holds an escape to JIS X 0208 or 0212 and
// reads whole; EUC-JP when it is well-formed EUC-JP with a character of two
// or three bytes and, read as Shift-JIS, it either does not read or holds a
// double-byte character (a text of half-width katakana pairs alone reads both
// ways and stays Shift-JIS). Everything else is Shift-JIS.
// Utf8: a UTF-16 byte-order mark is still honoured; anything else is UTF-8.
// Sjis: the bytes as they stand. The others: that form.
TextForm DetectTextForm(std::string_view bytes, TextEncoding choice);

// Whether `bytes` read as code page 932 from start to end.
bool ReadsAsCp932(std::string_view bytes);

// The substitute for a character that has no form in code page 932: 〓.
inline constexpr std::string_view kSjisSubstitute = "\x81\xAC";

// A character of a text that has no place on the disk: no form in code page
// 932 (written as kSjisSubstitute), a code of the code page beyond the rows of
// the document code (the user-defined area 0xF040-0xF9FC, an IBM extension
// without a twin), or bytes that read as no character (kSjisSubstitute).
struct LostCharacter {
  size_t at = 0;          // where in the Shift-JIS text it stands
  uint32_t line = 0;      // the text's line, from 1
  char32_t character = 0; // the character; 0 when unknown
  uint16_t code = 0;      // a code page 932 code outside the document code, else 0
  int byte = -1;          // the first byte of bytes that read as no character, else -1
};

struct Cp932Text {
  std::string bytes;               // the text in code page 932
  std::vector<LostCharacter> lost; // in the order they stand
};

// The text in code page 932, read as DetectTextForm decides. From Unicode the
// byte-order mark is dropped, the JIS forms of the wave dash, minus, double
// vertical line, dash, cent, pound, not and broken bar take the code page's
// characters for them, the yen sign and overline are 0x5C and 0x7E as the
// machine shows those bytes, and every character without a form, or malformed
// byte, becomes one kSjisSubstitute. In every form a character that the code
// page has twice, once as an IBM extension (lead byte 0xFA to 0xFC) and once
// where the document code can hold it (the NEC-selected rows 0xED and 0xEE,
// row 13, row 2), takes the second.
Cp932Text TextToCp932(std::string_view bytes, TextEncoding choice);
// The same for a text whose form is already known.
Cp932Text TextToCp932(std::string_view bytes, TextForm form);

// Whether a Shift-JIS text holds a code that TextToCp932 moves or counts (a
// lead byte 0xF0 to 0xFC, or one without a trail byte after it): when not, it
// is taken as it stands.
bool SjisNeedsPlacing(std::string_view sjis);

// A host file name as the screens show it: a UTF-8 name converted character
// by character, one kSjisSubstitute for each character without a Shift-JIS
// form; a name that is not UTF-8 kept as its bytes.
std::string FileNameToSjis(std::string_view name);

}  // namespace rovak
