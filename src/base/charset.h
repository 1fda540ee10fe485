// Text between the host's UTF-8 and the program's Shift-JIS (code page 932).
#pragma once
#include <string>
#include <string_view>

namespace rovak {

// The program's own texts are written in UTF-8 in the source; this gives their
// Shift-JIS bytes. A text with a character outside code page 932 is a fault of the program.
std::string Sjis(std::string_view utf8);

// Shift-JIS to UTF-8 for a terminal or a script; a byte with no character
// becomes one "?" per byte.
std::string SjisToUtf8(std::string_view sjis);

}  // namespace rovak
