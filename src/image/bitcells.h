// A floppy track as bit cells, the way a controller records it: FM and MFM
// bytes, the address marks with their missing clocks, CRC-CCITT, and the IBM
// track layout of gaps, syncs, ID fields and data fields. A track's cells are
// kept one bit each, the first cell in the top bit of the first byte; a one is
// a flux transition. FM is recorded at half MFM's rate, so where a track holds
// both (one cell rate for the whole disk) each FM cell takes two cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "floppy/geometry.h"

namespace rovak::cells {

// CRC-CCITT: polynomial 0x1021, from 0xFFFF unless carried on.
uint16_t Crc16(std::span<const uint8_t> bytes, uint16_t crc = 0xFFFF);

// One sector as a track holds it, to be laid down.
struct SectorToWrite {
  uint8_t c = 0, h = 0, r = 0, n = 0;
  bool deleted = false;    // a deleted data mark
  bool dataField = true;   // false: an ID field with no data field after it
  bool crcError = false;   // the data field's CRC recorded wrong, as it was read
  std::span<const uint8_t> data;
};

// The cells of a whole track of `cellCount` cells in `density`, the sectors in
// the order given, as a controller formats and writes it: gap 3 as long as the
// track allows up to the usual length, gap 4 filling the rest. Empty when the
// sectors do not fit in `cellCount` cells.
std::vector<uint8_t> WriteTrack(Density density, std::span<const SectorToWrite> sectors, size_t cellCount);

// One sector found on a track.
struct SectorFound {
  uint8_t c = 0, h = 0, r = 0, n = 0;
  Density density = Density::MFM;
  bool deleted = false;
  uint8_t status = 0;     // 0, or the disk BIOS's data CRC error or missing data mark
  size_t dataAt = 0;      // where its data lies in the data the read gave
  size_t dataSize = 0;    // 128 << n; nothing when the data field is missing
};

struct TrackRead {
  std::vector<SectorFound> sectors;  // in recorded order; IDs whose CRC fails are left out
  std::vector<uint8_t> data;        // every data field's bytes, one after another
  bool anyMark = false;             // whether any address mark was found at all
};

// The sectors of a track of `cellCount` cells, FM (at either rate) and MFM alike.
TrackRead ReadTrack(std::span<const uint8_t> cells, size_t cellCount);

// How many cells one rotation holds at `cellsPerSecond` and `rpm`.
constexpr size_t CellsPerRotation(size_t cellsPerSecond, int rpm) {
  return cellsPerSecond * 60 / static_cast<size_t>(rpm);
}

}  // namespace rovak::cells
