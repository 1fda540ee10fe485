// Where a document's characters stand on its pages: the sheet, the grid of
// character cells, the text block, and the document's own lines and pages.
// Plain values, drawn by page_writer.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/format_settings.h"

namespace rovak::print {

constexpr double kPointsPerMm = 72.0 / 25.4;

// One page's geometry in PDF points (1/72 inch), the origin at the sheet's top left.
struct PageGeometry {
  const char* paperName = "";
  double width = 0, height = 0;  // the sheet in its orientation
  bool vertical = false;         // lines are columns, right to left; characters run down
  double cell = 0;   // a full-width character's cell along the line
  double pitch = 0;  // from one line to the next
  double em = 0;     // the type size
  // Where the text block begins: its top left corner, or in vertical writing its top right.
  double blockX = 0, blockY = 0;
};

// Thrown for a format no page can be drawn for: a paper the form does not
// offer, a count of characters or lines below 1.
struct BadFormat {
  std::string what;
};

// The page of `format`: a grid in which the most characters a line and lines
// a page that the format form allows for the paper just fill it.
PageGeometry MakeGeometry(const FormatSettings& format);

// A character drawn: its UTF-8 text, where it starts in its line in half-width
// columns, and whether it takes a whole cell.
struct PlacedChar {
  std::string utf8;
  int column = 0;
  bool fullWidth = false;
};

struct Line {
  std::vector<PlacedChar> chars;
};

// A document's lines, one for each line start code of its stream, and its pages.
struct LaidOutDocument {
  std::vector<Line> lines;
  int linesPerPage = 1;
  int pages = 1;
  // The lines of page p (from 0).
  std::span<const Line> PageLines(int p) const {
    const size_t from = std::min(lines.size(), static_cast<size_t>(p) * linesPerPage);
    return std::span<const Line>(lines).subspan(from, std::min(lines.size() - from, static_cast<size_t>(linesPerPage)));
  }
};

// Lays out the codes of a standard document's text units (text view, in
// chain order). The page count is the one the converter gives the index
// record: 1 plus the whole times `linesPerPage` goes into the lines, so a
// document whose lines fill their last page exactly ends with a blank page.
LaidOutDocument LayOut(std::span<const uint8_t> codes, int linesPerPage);

// The origin of a cell: in horizontal writing its top left corner, in vertical
// writing its top right; `line` and `column` count from 0 in the text block.
struct Point {
  double x = 0, y = 0;
};
inline Point CellOrigin(const PageGeometry& g, int line, int column) {
  const double along = column * g.cell / 2;
  if (g.vertical) return {g.blockX - line * g.pitch, g.blockY + along};
  return {g.blockX + along, g.blockY + line * g.pitch};
}

}  // namespace rovak::print
