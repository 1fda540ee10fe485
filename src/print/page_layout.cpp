#include "print/page_layout.h"

#include <algorithm>

#include "base/charset.h"
#include "base/sjis.h"
#include "docdisk/codes.h"
#include "rules/format_rules.h"

namespace rovak::print {

namespace {

struct Paper {
  int16_t paperSize;
  const char* name;
  double widthMm, heightMm;  // portrait
};
// The JIS sizes.
constexpr Paper kPapers[] = {
    {1, "A4", 210, 297},
    {2, "B4", 257, 364},
    {3, "B5", 182, 257},
};
constexpr int16_t kPortrait = 1, kLandscape = 2;
constexpr int16_t kHorizontal = 1, kVertical = 2;
// The type is as large as a cell is long, smaller where the lines stand closer
// than one and a half times that, so that a gap of at least half the type
// parts two lines.
constexpr double kPitchPerEm = 1.5;

// A full-width code's text; one with no character in Unicode draws as the geta mark.
std::string FullWidthText(uint16_t code) {
  const uint16_t sjis = JisToSjis(code);
  const char pair[2] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis)};
  std::string utf8 = SjisToUtf8(std::string_view(pair, 2));
  return utf8.find('?') == std::string::npos ? utf8 : "〓";
}

std::string HalfWidthText(uint16_t code) {
  if (IsHalfAscii(code)) return std::string(1, static_cast<char>(code & 0xFF));
  const char kana = static_cast<char>((code & 0xFF) + 0x80);
  return SjisToUtf8(std::string_view(&kana, 1));
}

}  // namespace

PageGeometry MakeGeometry(const FormatSettings& f) {
  const Paper* paper = nullptr;
  for (const Paper& p : kPapers)
    if (p.paperSize == f.paperSize) paper = &p;
  if (!paper) throw BadFormat{"paper size " + std::to_string(f.paperSize) + " is none of 1 A4, 2 B4, 3 B5"};
  if (f.paperOrientation != kPortrait && f.paperOrientation != kLandscape)
    throw BadFormat{"orientation " + std::to_string(f.paperOrientation) + " is neither 1 portrait nor 2 landscape"};
  if (f.writingDirection != kHorizontal && f.writingDirection != kVertical)
    throw BadFormat{"writing direction " + std::to_string(f.writingDirection) +
                    " is neither 1 horizontal nor 2 vertical"};
  if (f.charsPerLine < 1 || f.linesPerPage < 1 || f.topMargin < 0 || f.leftMargin < 0)
    throw BadFormat{"a format of " + std::to_string(f.charsPerLine) + " characters and " +
                    std::to_string(f.linesPerPage) + " lines with margins " + std::to_string(f.topMargin) +
                    " and " + std::to_string(f.leftMargin) + " holds no text"};
  const FormatLimits maxima = PaperLimits(f);

  PageGeometry g;
  g.paperName = paper->name;
  const bool portrait = f.paperOrientation == kPortrait;
  g.width = (portrait ? paper->widthMm : paper->heightMm) * kPointsPerMm;
  g.height = (portrait ? paper->heightMm : paper->widthMm) * kPointsPerMm;
  g.vertical = f.writingDirection == kVertical;
  // The paper's maxima fill it: its lines run across the sheet, or down it in vertical writing.
  const double along = g.vertical ? g.height : g.width;
  const double across = g.vertical ? g.width : g.height;
  g.cell = along / maxima.maxCharsPerLine;
  g.pitch = across / maxima.maxLinesPerPage;
  g.em = std::min(g.cell, g.pitch / kPitchPerEm);
  // The top margin is counted in lines and the left one in characters, as the
  // form counts them; in vertical writing they turn with the grid.
  if (g.vertical) {
    g.blockX = g.width - f.topMargin * g.pitch;
    g.blockY = f.leftMargin * g.cell;
  } else {
    g.blockX = f.leftMargin * g.cell;
    g.blockY = f.topMargin * g.pitch;
  }
  return g;
}

LaidOutDocument LayOut(std::span<const uint8_t> view, int linesPerPage) {
  LaidOutDocument d;
  d.linesPerPage = std::max(1, linesPerPage);
  Line* line = nullptr;
  int column = 0;
  for (const uint16_t code : ViewCodes(view)) {
    if (code == LineStartCode || !line) {
      line = &d.lines.emplace_back();
      column = 0;
      if (code == LineStartCode) continue;
    }
    if (code == LineEndCode) continue;
    const bool full = IsFullWidth(code);
    if (code != HalfBlankCode && code != IdeographicSpaceCode)
      line->chars.push_back({full ? FullWidthText(code) : HalfWidthText(code), column, full});
    column += full ? 2 : 1;
  }
  d.pages = 1 + static_cast<int>(d.lines.size()) / d.linesPerPage;
  return d;
}

}  // namespace rovak::print
