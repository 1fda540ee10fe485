#include "convert/text_loader.h"

#include <cstdio>
#include <memory>

#include <string_view>

#include "base/sjis.h"
#include "docdisk/codes.h"

namespace rovak {

namespace {
constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kEndOfFileMark = 0x1A;  // ^Z
constexpr int kTextKept = kTextLimit - 1;  // a text of this many bytes is taken whole

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The next byte of the text as MS-DOS reads a text file: carriage returns
// vanish, ^Z and the end of the file read as the end mark.
int NextTextByte(std::FILE* file) {
  int c;
  do c = std::getc(file);
  while (c == kCarriageReturn);
  return c == EOF || c == kEndOfFileMark ? EndOfTextMark : c;
}

// Where a text without a line feed ends when cut: after the last whole
// character among its first kTextKept bytes, read as the converter reads it
// (a lead byte takes the byte after it).
size_t CharacterBoundaryCut(const uint8_t* text) {
  const std::string_view kept(reinterpret_cast<const char*>(text), kTextLimit);
  size_t at = 0;
  for (;;) {
    size_t next = at + SjisCharLength(kept, at);
    if (next > static_cast<size_t>(kTextKept)) return at;
    at = next;
  }
}
}  // namespace

TextLoad LoadTextFile(const std::string& path, uint8_t* textBuffer) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return TextLoad::CannotOpen;

  uint8_t* text = textBuffer;
  size_t count = 0;
  bool sawLineFeed = false;
  size_t lastLineFeed = 0;
  for (;;) {
    int b = NextTextByte(file.get());
    text[count] = static_cast<uint8_t>(b);
    if (b == EndOfTextMark) break;
    if (++count == static_cast<size_t>(kTextLimit)) {
      text[sawLineFeed ? lastLineFeed + 1 : CharacterBoundaryCut(text)] = EndOfTextMark;
      return TextLoad::Cut;
    }
    if (b == kLineFeed) {
      sawLineFeed = true;
      lastLineFeed = count - 1;
    }
  }
  // A file that opens but cannot be read (a directory, an I/O error) would
  // otherwise pass as a shorter text.
  return std::ferror(file.get()) ? TextLoad::CannotOpen : TextLoad::Whole;
}

}  // namespace rovak
