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
bool IsPadding(const std::vector<uint16_t>& c, size_t i) {
  if (i + 1 >= c.size()) return false;
  if (c[i + 1] == LineEndCode || IsFullWidth(c[i + 1])) return true;
  return c[i + 1] == LineStartCode && i + 2 < c.size() && IsFullWidth(c[i + 2]);
}
}  // namespace

std::string CodesToText(std::span<const uint8_t> view, const TextLayout& layout) {
  const std::vector<uint16_t> c = ViewCodes(view);
  // No code gives more than its own two bytes: the text is written into its
  // room and cut to what was written.
  std::string text(view.size(), '\0');
  char* out = text.data();
  bool oddHalf = false;  // as the converter counted it
  for (size_t i = 0; i < c.size(); ++i) {
    const uint16_t code = c[i];
    if (code == LineStartCode) {
      const bool wrap = i > 0 && c[i - 1] != LineEndCode && i + 1 < c.size();
      if (wrap && layout.keepWraps) *out++ = kLineFeed;
      oddHalf = false;
    } else if (code == LineEndCode) {
      *out++ = kLineFeed;
      oddHalf = false;
    } else if (code == HalfBlankCode) {
      if (oddHalf && IsPadding(c, i)) {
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
