#include "docdisk/record_io.h"

#include "convert/codes.h"
#include "driver/run_state.h"
#include "floppy/sector_io.h"

namespace rovak {

namespace {
void Address(DriveState& d, int cylinder, lw::SectorPlace at) {
  d.cylinder = static_cast<uint16_t>(cylinder);
  d.head = at.head;
  d.sector = at.sector;
}
}  // namespace

void ReadRecord(Run& run, int cylinder, lw::SectorPlace at, uint8_t* record) {
  DriveState& d = run.drive;
  Address(d, cylinder, at);
  ReadSector(run, 0);
  d.view = record;
  DiskToView(d, 0, kRecordSize);
  d.view = d.workBlock.data();
}

void WriteRecord(Run& run, int cylinder, lw::SectorPlace at, uint8_t* record, int bytes) {
  DriveState& d = run.drive;
  d.view = record;
  ViewToDisk(d, 0, bytes);
  d.view = d.workBlock.data();
  Address(d, cylinder, at);
  for (int i = 0; i * kSectorSlotSize < bytes; ++i) {
    d.sector = static_cast<uint16_t>(at.sector + i);
    WriteSector(run, static_cast<uint16_t>(i * kSectorSlotSize));
  }
}

}  // namespace rovak
