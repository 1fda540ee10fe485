// Single sectors between the floppy and sectorBuffer.
#pragma once
#include <cstdint>
#include <string>

#include "floppy/drive_state.h"
#include "floppy/sector_device.h"

namespace rovak {

// One floppy in its drive: the device that answers for the chosen unit and
// the address and buffers of every transfer.
struct Floppy {
  SectorDevice* device = nullptr;  // none: every transfer finds the drive not ready
  DriveState drive;
};

// The drive-status values of a transfer: what the error report and the abort path show.
struct DriveStatus {
  uint16_t driveUnit = 0;
  uint16_t cylinder = 0;
  uint16_t head = 0;
  uint16_t sector = 0;
  uint16_t status = 0;  // status byte times 256
};
DriveStatus StatusOf(const DriveState& d);
// " FDno: 2  Cilinder: 12   Head: 1   Sector: 07  Status: 6000 "
std::string DriveStatusLine(const DriveStatus& s);

// A transfer that failed: where, and the status it gave.
struct DiskError {
  DriveStatus at;
};

// Move one sector between the floppy and sectorBuffer at the given slot
// offset, addressed by the cylinder, head and sector of DriveState. A status
// other than success throws DiskError; nothing is retried.
void ReadSector(Floppy& floppy, uint16_t offset);
void WriteSector(Floppy& floppy, uint16_t offset);
void ResetDiskInterface(Floppy& floppy);

}  // namespace rovak
