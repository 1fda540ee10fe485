// What rovak's closing line and lwdisk put's line say of a text: the
// characters that have no place on the disk, where the text ends before its
// file does, and a text that reads as no encoding.
#pragma once
#include <string>
#include <vector>

#include "base/terminal_charset.h"
#include "base/text_encoding.h"
#include "convert/text_loader.h"

namespace rovak {

// How many characters the first words name.
constexpr size_t kLostNamed = 3;

// "2 characters have no place on the disk and were written as 〓: 𠮷
// (U+20BB7) on line 2, the byte 0xFF on line 3"; "" when none is lost.
std::string LostWords(const std::vector<LostCharacter>& lost, TerminalCharset charset);

// "the text ends at byte 3456 (line 12) at a ^Z, the end-of-file mark, and
// the 544 bytes after it were not read"; "" when it ends with its file.
std::string EndWords(const LoadedText& text);

// "FILE is not valid Shift-JIS and reads as no other encoding either; it was
// read as Shift-JIS (--encoding E names its encoding: ...)"; "" for every
// other text.
std::string NotSjisWords(const std::string& file, const LoadedText& text);

}  // namespace rovak
