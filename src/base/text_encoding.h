// Texts and file names as the host has them (UTF-8, UTF-16, Shift-JIS),
// turned into the program's Shift-JIS (code page 932).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rovak {

// What the user asks for: read the text as it looks, or as the one named.
enum class TextEncoding { Auto, Utf8, Sjis };

// How a text is read.
enum class TextForm { Sjis, Utf8, Utf16Le, Utf16Be };

// "auto", "utf-8" (or "utf8") and "sjis" (or "shift-jis", "cp932"), in any case.
std::optional<TextEncoding> ParseTextEncoding(std::string_view name);

// Auto: a text that starts with a UTF-8 or UTF-16 byte-order mark is read as
// marked. Otherwise it is UTF-8 when it is well-formed UTF-8, holds at least
// one multi-byte sequence, holds no C1 control character (U+0080 to U+009F,
// which no real text has, but which a half-width katakana before a double-byte
// character makes), and either holds a sequence of three or four bytes or does
// not read as code page 932. Everything else is Shift-JIS. So a text whose only
// non-ASCII characters are two-byte sequences that are also half-width katakana
// pairs ("ﾂｱ" is the bytes of "±") stays Shift-JIS.
// Utf8: a UTF-16 byte-order mark is still honoured; anything else is UTF-8.
// Sjis: the bytes as they stand.
TextForm DetectTextForm(std::string_view bytes, TextEncoding choice);

// The substitute for a character that has no form in code page 932: 〓.
inline constexpr std::string_view kSjisSubstitute = "\x81\xAC";

struct Cp932Text {
  std::string bytes;                // the text in code page 932
  std::vector<size_t> substitutes;  // where in `bytes` a kSjisSubstitute stands for a lost character
};

// The text in code page 932, read as DetectTextForm decides. A Shift-JIS text
// passes unchanged. From UTF-8 and UTF-16 the byte-order mark is dropped, the
// JIS forms of the wave dash, minus, double vertical line, dash, cent, pound,
// not and broken bar take the code page's characters for them, the yen sign
// and overline are 0x5C and 0x7E as the machine shows those bytes, and every
// character without a form, or malformed byte, becomes one kSjisSubstitute.
Cp932Text TextToCp932(std::string_view bytes, TextEncoding choice);
// The same for a text whose form is already known.
Cp932Text TextToCp932(std::string_view bytes, TextForm form);

// A host file name as the screens show it: a UTF-8 name converted character
// by character, one kSjisSubstitute for each character without a Shift-JIS
// form; a name that is not UTF-8 kept as its bytes.
std::string FileNameToSjis(std::string_view name);

}  // namespace rovak
