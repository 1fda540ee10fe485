// One LANWORD disk in its drive and the tables the program holds of it.
#pragma once
#include <array>
#include <cstdint>

#include "docdisk/records.h"
#include "floppy/sector_io.h"

namespace rovak {

// The sector device and DriveState (through Floppy) and the disk's tables:
// what the readers fill and the writers write back, for one disk.
struct DiskSession : Floppy {
  Record volumeRecord{};
  CylinderMap cylinderMap;
  CylinderList cylinderList;
  uint16_t ownedCylinderCount = 0;  // the old document's cylinders at the head of cylinderList
  DocumentList documentList;
  Record indexSectorImage{};  // the index record of the document being written
  std::array<uint8_t, kDirectoryUnitSize> directoryUnit{};
};

}  // namespace rovak
