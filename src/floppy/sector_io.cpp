#include "floppy/sector_io.h"

#include <cstdio>
#include <span>

namespace rovak {

namespace {
enum class Transfer { Read, Write };

void Move(Floppy& floppy, uint16_t offset, Transfer transfer) {
  DriveState& d = floppy.drive;
  // Cylinder 0 head 0 is FM with 128-byte sectors; a transfer fills or sends
  // only the first half of its 256-byte slot there.
  Density density = TrackDensity(d.cylinder, d.head);
  SectorAddress at{d.cylinder, d.head, d.sector};
  std::span<uint8_t> slot(d.sectorBuffer.data() + offset, SectorBytes(density));
  SectorDevice* device = floppy.device;
  uint8_t result = status::kNotReady;
  if (device)
    result = transfer == Transfer::Read ? device->Read(at, density, slot) : device->Write(at, density, slot);
  d.status = static_cast<uint16_t>(result << 8);
  if (result != status::kOk && result != status::kOkDeletedMark) throw DiskError{StatusOf(d)};
}
}  // namespace

void ReadSector(Floppy& floppy, uint16_t offset) { Move(floppy, offset, Transfer::Read); }

void WriteSector(Floppy& floppy, uint16_t offset) { Move(floppy, offset, Transfer::Write); }

DriveStatus StatusOf(const DriveState& d) { return {d.driveUnit, d.cylinder, d.head, d.sector, d.status}; }

std::string DriveStatusLine(const DriveStatus& s) {
  char line[96];
  std::snprintf(line, sizeof line, " FDno: %1d  Cilinder: %02d   Head: %1d   Sector: %02d  Status: %04X ", s.driveUnit,
                s.cylinder, s.head, s.sector, s.status);
  return line;
}

// An image has no controller to reset.
void ResetDiskInterface(Floppy&) {}

}  // namespace rovak
