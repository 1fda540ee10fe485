// The input text file read into TextBuffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_encoding.h"

namespace rovak {
constexpr size_t kTextBufferSize = 0xB000;  // 45056
constexpr int kTextLimit = 45048;  // Shift-JIS bytes stored before the text is cut

enum class TextLoad { Whole, Cut, CannotOpen };

struct LoadedText {
  TextLoad load = TextLoad::Whole;
  // Characters of the text kept that have no Shift-JIS form and stand as kSjisSubstitute.
  size_t substitutes = 0;
  size_t length = 0;  // Shift-JIS bytes stored before the end mark
};

// The text `bytes` of a file, turned to Shift-JIS as `encoding` says, stored
// into `textBuffer` (kTextBufferSize bytes) as MS-DOS reads a text file,
// ended by EndOfTextMark. Cut: the text was too long and ends at its last line
// feed (or character) that fits. With `from`, the text is stored from its
// byte `from` on (counted as the text is stored), so that a text cut at
// `length` can be taken on from there.
LoadedText LoadText(std::string_view bytes, TextEncoding encoding, uint8_t* textBuffer, size_t from = 0);

// The same for the file at `path`.
LoadedText LoadTextFile(const std::string& path, TextEncoding encoding, uint8_t* textBuffer, size_t from = 0);
}  // namespace rovak
