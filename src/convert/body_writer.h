// The document's text units, written cylinder by cylinder.
#pragma once
#include <cstdint>
#include <functional>

#include "base/format_settings.h"
#include "convert/conversion_state.h"
#include "docdisk/disk_session.h"

namespace rovak {
// Called with each cylinder the body writer takes, the first one included.
using CylinderTaken = std::function<void(int cylinder)>;

// Writes `text` (ended by EndOfTextMark) in the format's line layout into the
// cylinders of CylinderList; fills in the directory unit, the map words and
// the cylinder field of IndexSectorImage. 0 when the whole text is on the
// disk, 1 when the cylinders ran out first.
int WriteBody(DiskSession& disk, ConversionState& conversion, const uint8_t* text, const FormatSettings& format,
              const CylinderTaken& cylinderTaken = {});
void WriteUnit(Floppy& floppy, int u);
uint16_t NextUnitBit(uint16_t w);
void RecordUnit(DiskSession& disk, int u, int16_t linesInUnit);
}  // namespace rovak
