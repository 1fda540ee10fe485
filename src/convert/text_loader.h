// The input text file read into TextBuffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_encoding.h"

namespace rovak {
constexpr size_t kTextBufferSize = 0xB000;  // 45056
constexpr int kTextLimit = 45048;  // Shift-JIS bytes stored before the text is cut

enum class TextLoad { Whole, Cut, CannotOpen };

// Where a text ends: at the end of its file, or before it at a ^Z (in every
// form), at a 0xFF byte (in Shift-JIS; in the other forms it is a byte that
// reads as no character), or where reading stops (kFileReadLimit).
enum class TextEnd { FileEnd, EndOfFileMark, EndOfTextMark, ReadLimit };

// More of a file than the buffer can ever take, even from UTF-16 with CR LF
// line ends; a longer file is read this far, like a device that never ends.
constexpr size_t kFileReadLimit = size_t{16} << 20;

struct LoadedText {
  TextLoad load = TextLoad::Whole;
  TextForm form = TextForm::Sjis;  // how it was read
  // Read as Shift-JIS because nothing else fitted, though it is not valid Shift-JIS either.
  bool notSjis = false;
  // Characters of the text kept that have no place on the disk.
  std::vector<LostCharacter> lost;
  size_t length = 0;  // Shift-JIS bytes stored before the end mark
  TextEnd end = TextEnd::FileEnd;
  size_t endByte = 0;     // where in the file a text that ends early ends
  uint32_t endLine = 0;   // and on which of its lines
  size_t bytesAfter = 0;  // the bytes of the file after that end (of those read)
};

// The text `bytes` of a file, turned to Shift-JIS as `encoding` says, stored
// into `textBuffer` (kTextBufferSize bytes) as MS-DOS reads a text file,
// ended by EndOfTextMark, with every character where the disk can hold it
// (TextToCp932). Cut: the text was too long and ends at its last line
// feed (or character) that fits. With `from`, the text is stored from its
// byte `from` on (counted as the text is stored), so that a text cut at
// `length` can be taken on from there.
LoadedText LoadText(std::string_view bytes, TextEncoding encoding, uint8_t* textBuffer, size_t from = 0);

// The same for the file at `path`.
LoadedText LoadTextFile(const std::string& path, TextEncoding encoding, uint8_t* textBuffer, size_t from = 0);
}  // namespace rovak
