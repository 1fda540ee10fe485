#include "convert/text_reader.h"

#include <vector>

#include "base/sjis.h"
#include "docdisk/codes.h"

namespace rovak {

namespace {
constexpr char kLineFeed = '\n';
constexpr char kBlank = ' ';

uint8_t Cell(uint16_t code) { return static_cast<uint8_t>(code); }

// The half-width blank at `i`, met with an odd number of half-width columns
// in its line, is the converter's padding: a line end follows, or a
// full-width character, directly or on the line it wrapped to.
template <typename Code>
bool IsPadding(const Code& c, size_t count, size_t i) {
  if (i + 1 >= count) return false;
  const uint16_t next = c(i + 1);
  if (next == LineEndCode || IsFullWidth(next)) return true;
  return next == LineStartCode && i + 2 < count && IsFullWidth(c(i + 2));
}
}  // namespace

std::string CodesToText(std::span<const uint8_t> view, const TextLayout& layout) {
  // The codes are read off the pairs as they are met, a look ahead or back
  // reading its pair again.
  const size_t count = view.size() / 2;
  const auto c = [&](size_t k) { return ViewCode(view[2 * k], view[2 * k + 1]); };
  // No code gives more than its own two bytes: the text is written into its
  // room and cut to what was written.
  std::string text(view.size(), '\0');
  char* out = text.data();
  bool oddHalf = false;  // as the converter counted it
  for (size_t i = 0; i < count; ++i) {
    const uint16_t code = c(i);
    if (code == LineStartCode) {
      const bool wrap = i > 0 && c(i - 1) != LineEndCode && i + 1 < count;
      if (wrap && layout.keepWraps) *out++ = kLineFeed;
      oddHalf = false;
    } else if (code == LineEndCode) {
      *out++ = kLineFeed;
      oddHalf = false;
    } else if (code == HalfBlankCode) {
      if (oddHalf && IsPadding(c, count, i)) {
        oddHalf = false;
        continue;
      }
      *out++ = kBlank;
      oddHalf = !oddHalf;
    } else if (IsHalfAscii(code)) {
      *out++ = static_cast<char>(Cell(code));
      oddHalf = !oddHalf;
    } else if (IsHalfKatakana(code)) {
      *out++ = static_cast<char>(Cell(code) + 0x80);
      oddHalf = !oddHalf;
    } else {
      const uint16_t sjis = JisToSjis(code);
      *out++ = static_cast<char>(sjis >> 8);
      *out++ = static_cast<char>(sjis);
      oddHalf = false;
    }
  }
  text.resize(static_cast<size_t>(out - text.data()));
  return text;
}

DocumentRead ReadDocumentText(Floppy& floppy, const IndexEntry& entry, const TextLayout& layout) {
  DocumentRead read;
  if (entry.kind != DocumentKind::Standard) {
    read.laidOut = false;
    return read;
  }
  TextUnits units = ReadTextUnits(floppy, entry.cylinders);
  read.text = CodesToText(units.text, layout);
  read.broken = units.broken;
  return read;
}

}  // namespace rovak
