// A document's text read back: its codes turned into a Shift-JIS text, the
// converter's line layout and padding undone.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "docdisk/records.h"
#include "docdisk/text_units.h"
#include "floppy/sector_io.h"

namespace rovak {

struct TextLayout {
  bool keepWraps = false;  // a line the width wrapped ends with a line feed too
};

// The Shift-JIS text of a stream of document codes in the text view. A line
// end with the line start after it gives a line feed; a line start without a
// line end before it is a wrap, joined back unless `keepWraps`; the line start
// that opens the text, and one that ends it, give nothing. The half-width
// blank the converter puts before a line end, or before a full-width
// character, when the line holds an odd number of half-width columns is
// dropped; every other one is a blank. Lines end with LF alone.
std::string CodesToText(std::span<const uint8_t> codes, const TextLayout& layout = {});

struct DocumentRead {
  std::string text;       // Shift-JIS: the whole text, or what came before the break
  bool laidOut = true;    // false: a free or free-7 document, whose units are not read
  std::optional<UnitChainBreak> broken;
  bool Whole() const { return laidOut && !broken; }
};

// Reads the text of the document that `entry` describes.
DocumentRead ReadDocumentText(Floppy& floppy, const IndexEntry& entry, const TextLayout& layout = {});

}  // namespace rovak
