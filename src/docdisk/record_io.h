// Whole records between the floppy and their text view.
#pragma once
#include <cstdint>

#include "docdisk/layout.h"
#include "floppy/sector_io.h"

namespace rovak {
// Reads the 256-byte record at cylinder `cylinder`, `at`, and decodes it into `record`.
void ReadRecord(Floppy& floppy, int cylinder, lw::SectorPlace at, uint8_t* record);
// Encodes `bytes` (a multiple of 256) of `record` and writes them to the
// consecutive sectors of one track that start at `at`.
void WriteRecord(Floppy& floppy, int cylinder, lw::SectorPlace at, uint8_t* record, int bytes);
// Reads the first `sectors` sectors (1 to 4) of unit `u` of a document, which
// lies in `cylinder`, and decodes them into `view` (256 bytes a sector).
void ReadUnit(Floppy& floppy, int cylinder, int u, int sectors, uint8_t* view);
}  // namespace rovak
