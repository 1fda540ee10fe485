#include "convert/text_loader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/sjis.h"
#include "docdisk/codes.h"

namespace rovak {

namespace {
constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kEndOfFileMark = 0x1A;  // ^Z
constexpr int kTextKept = kTextLimit - 1;  // a text of this many bytes is taken whole
// More of a file than the buffer can ever take, even from UTF-16 with CR LF
// line ends; a longer file is read this far, like a device that never ends.
constexpr size_t kFileReadLimit = size_t{16} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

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

bool EndsText(char c) { return c == kEndOfFileMark || static_cast<uint8_t>(c) == EndOfTextMark; }
}  // namespace

LoadedText LoadText(std::string_view bytes, TextEncoding encoding, uint8_t* textBuffer, size_t from) {
  // A text read byte by byte (Shift-JIS, UTF-8) ends at its first ^Z or 0xFF
  // before it is converted, so that nothing after them is judged or counted;
  // in UTF-16 those bytes are parts of characters, and a ^Z character ends it.
  const TextForm form = DetectTextForm(bytes, encoding);
  if (form != TextForm::Utf16Le && form != TextForm::Utf16Be) {
    size_t end = 0;
    while (end < bytes.size() && !EndsText(bytes[end])) ++end;
    bytes = bytes.substr(0, end);
  }
  const Cp932Text sjis = TextToCp932(bytes, encoding);

  // Carriage returns vanish wherever they stand; ^Z, 0xFF and the end of the
  // text read as the end mark.
  uint8_t* text = textBuffer;
  LoadedText loaded;
  std::vector<size_t> substitutesAt;  // where each substitute was stored
  auto substitute = sjis.substitutes.begin();
  size_t count = 0, skipped = 0;
  bool sawLineFeed = false;
  size_t lastLineFeed = 0;
  for (size_t i = 0;; ++i) {
    if (i < sjis.bytes.size() && sjis.bytes[i] == kCarriageReturn) continue;
    if (i == sjis.bytes.size() || EndsText(sjis.bytes[i])) {
      text[count] = EndOfTextMark;
      break;
    }
    const bool substituted = substitute != sjis.substitutes.end() && *substitute == i;
    if (substituted) ++substitute;
    if (skipped < from) {
      ++skipped;
      continue;
    }
    if (substituted) substitutesAt.push_back(count);
    text[count] = static_cast<uint8_t>(sjis.bytes[i]);
    if (++count == static_cast<size_t>(kTextLimit)) {
      const size_t cut = sawLineFeed ? lastLineFeed + 1 : CharacterBoundaryCut(text);
      text[cut] = EndOfTextMark;
      loaded.load = TextLoad::Cut;
      count = cut;
      break;
    }
    if (sjis.bytes[i] == kLineFeed) {
      sawLineFeed = true;
      lastLineFeed = count - 1;
    }
  }
  for (size_t at : substitutesAt) loaded.substitutes += at < count;
  loaded.length = count;
  return loaded;
}

LoadedText LoadTextFile(const std::string& path, TextEncoding encoding, uint8_t* textBuffer, size_t from) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {TextLoad::CannotOpen};
  std::string bytes;
  char chunk[8192];
  while (bytes.size() < kFileReadLimit) {
    const size_t n = std::fread(chunk, 1, std::min(sizeof chunk, kFileReadLimit - bytes.size()), file.get());
    bytes.append(chunk, n);
    if (n == 0) break;
  }
  // A file that opens but cannot be read (a directory, an I/O error) would
  // otherwise pass as a shorter text.
  if (std::ferror(file.get())) return {TextLoad::CannotOpen};
  return LoadText(bytes, encoding, textBuffer, from);
}

}  // namespace rovak
