// The input text file read into TextBuffer.
#pragma once
#include <cstdint>
#include <string>

namespace rovak {
constexpr size_t kTextBufferSize = 0xB000;  // 45056
constexpr int kTextLimit = 45048;  // bytes stored before the text is cut

enum class TextLoad { Whole, Cut, CannotOpen };

// Reads the file at `path` into `textBuffer` (kTextBufferSize bytes) as
// MS-DOS reads a text file, ended by EndOfTextMark. Cut: the text was too
// long and ends at its last line feed (or character) that fits.
TextLoad LoadTextFile(const std::string& path, uint8_t* textBuffer);
}  // namespace rovak
