/*
 * Moves records between a caller's text-view buffer and the disk, pointing the drive's view at
 * that buffer for the byte conversion and back at workBlock afterwards.
 */
#include "docdisk/record_io.h"

#include "docdisk/codes.h"

namespace rovak {

namespace {
void Address(DriveState& d, int cylinder, lw::SectorPlace at) {
  d.cylinder = static_cast<uint16_t>(cylinder);
  d.head = at.head;
  d.sector = at.sector;
}
}  // namespace

void ReadRecord(Floppy& floppy, int cylinder, lw::SectorPlace at, uint8_t* record) {
  DriveState& d = floppy.drive;
  Address(d, cylinder, at);
  ReadSector(floppy, 0);
  d.view = record;
  DiskToView(d, 0, kRecordSize);
  d.view = d.workBlock.data();
}

void ReadUnit(Floppy& floppy, int cylinder, int u, int sectors, uint8_t* view) {
  // Unit 7 gives 4 * 7 - 3 = 25: sectors 25 and 26 of head 0, then 1 and 2 of head 1.
  const int first = lw::UnitFirstLinearSector(u);
  for (int i = 0; i < sectors; ++i)  // position 7 goes on from head 0 to head 1
    ReadRecord(floppy, cylinder, lw::LinearSector(first + i), view + i * kRecordSize);
}

void WriteRecord(Floppy& floppy, int cylinder, lw::SectorPlace at, uint8_t* record, int bytes) {
  DriveState& d = floppy.drive;
  d.view = record;
  ViewToDisk(d, 0, bytes);
  d.view = d.workBlock.data();
  Address(d, cylinder, at);
  for (int i = 0; i * kSectorSlotSize < bytes; ++i) {
    // Only the sector advances, the head stays, so a run must not pass the last sector of its
    // track.
    d.sector = static_cast<uint16_t>(at.sector + i);
    WriteSector(floppy, static_cast<uint16_t>(i * kSectorSlotSize));
  }
}

}  // namespace rovak
