#include "convert/text_loader.h"

#include <cstdio>
#include <memory>

#include "convert/codes.h"
#include "driver/program.h"
#include "driver/run_state.h"
#include "host/encoding.h"

namespace rovak {

namespace {
constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kEndOfFileMark = 0x1A;  // ^Z
constexpr int kTextKept = kTextLimit - 1;  // a text of this many bytes is taken whole

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void CannotOpen(Run& run) {
  MoveTo(run, 5, 1);
  PrintF(run, Sjis("ファイル[ %s ]がオープンできません！").c_str(), DataText(run.inputFileNameSjis).c_str());
  AbortProgram(run);
}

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
  size_t at = 0;
  for (;;) {
    size_t next = at + (IsSjisLead(text[at]) ? 2 : 1);
    if (next > static_cast<size_t>(kTextKept)) return at;
    at = next;
  }
}
}  // namespace

void LoadTextFile(Run& run) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(run.inputFileName.c_str(), "rb"));
  if (!file) CannotOpen(run);

  uint8_t* text = run.TextBuffer();
  size_t count = 0;
  bool sawLineFeed = false;
  size_t lastLineFeed = 0;
  for (;;) {
    int b = NextTextByte(file.get());
    text[count] = static_cast<uint8_t>(b);
    if (b == EndOfTextMark) break;
    if (++count == static_cast<size_t>(kTextLimit)) {
      text[sawLineFeed ? lastLineFeed + 1 : CharacterBoundaryCut(text)] = EndOfTextMark;
      MoveTo(run, 5, 1);
      Print(run, Sjis("ﾃｷｽﾄが大きすぎます。途中まで変換します。"));
      return;
    }
    if (b == kLineFeed) {
      sawLineFeed = true;
      lastLineFeed = count - 1;
    }
  }
  // A file that opens but cannot be read (a directory, an I/O error) would
  // otherwise pass as a shorter text.
  if (std::ferror(file.get())) CannotOpen(run);
}

}  // namespace rovak
