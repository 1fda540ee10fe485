#include "docdisk/cylinders.h"

#include <algorithm>
#include <bitset>

#include "docdisk/layout.h"
#include "docdisk/record_io.h"
#include "driver/run_state.h"

namespace rovak {

int LoadCylinderMap(Run& run, uint16_t ownedCylinderCount) {
  CylinderMap& map = run.cylinderMap;
  ReadRecord(run, lw::kSystemCylinder, lw::kCylinderMapPlace, map.image.data());
  for (int c = 1; c <= kMapCylinders; ++c) map.word[c] = lw::map::Word(map.image.data(), c);

  // The owned cylinders stay in front, in their order. An entry that is no
  // document cylinder (the system cylinder, 75, 76, beyond the disk) or that
  // stands twice is dropped, so that neither a crafted record nor a map that
  // shows an owned cylinder free can put a cylinder into the list twice or a
  // document onto the system cylinder.
  auto& list = run.cylinderList.entry;
  std::bitset<256> listed;
  int n = 0;
  int owned = std::min<int>({ownedCylinderCount, lw::entry::kMaxOwnedCylinders, kCylinderListPlaces - 1});
  for (int i = 0; i < owned && list[i] != 0; ++i) {
    uint16_t c = list[i];
    if (!lw::IsDocumentCylinder(c) || listed[c]) continue;
    listed[c] = true;
    list[n++] = c;
  }
  run.ownedCylinderCount = static_cast<uint16_t>(n);
  for (int c = lw::kFirstDocumentCylinder; c <= lw::kLastDocumentCylinder; ++c)
    if (map.word[c] == lw::map::kFree && !listed[c]) list[n++] = static_cast<uint16_t>(c);
  list[n] = 0;
  return n == 0 ? 1 : 0;
}

void StoreCylinderMap(Run& run) {
  CylinderMap& map = run.cylinderMap;
  for (int c = 1; c <= kMapCylinders; ++c) lw::map::PutWord(map.image.data(), c, map.word[c]);
  WriteRecord(run, lw::kSystemCylinder, lw::kCylinderMapPlace, map.image.data(), kRecordSize);
}

void AdjustDocumentCount(Run& run, int delta) {
  Record& v = run.volumeRecord;
  auto count = static_cast<uint8_t>(v[lw::volume::kDocumentCount] + delta);
  v[lw::volume::kDocumentCount] = count;
  v[lw::volume::kDocumentCountCopy] = count;
  WriteRecord(run, lw::kSystemCylinder, lw::kVolumeRecordPlace, v.data(), kRecordSize);
}

void ReleaseOldDocument(Run& run) {
  AdjustDocumentCount(run, -1);
  for (int i = 0; i < run.ownedCylinderCount; ++i)
    if (uint16_t c = run.cylinderList.entry[i]; lw::IsDocumentCylinder(c)) run.cylinderMap.word[c] = lw::map::kFree;
  StoreCylinderMap(run);
  std::fill(run.indexSectorImage.begin() + lw::entry::kCylinderList, run.indexSectorImage.end(), 0);
}

void WriteDirectoryUnit(Run& run) {
  auto& u = run.directoryUnit;
  u[lw::unit::kType] = lw::unit::kDirectoryType;
  u[lw::unit::kPrevious] = u[lw::unit::kNext] = u[lw::unit::kZero] = 0;
  u[lw::directory::kIEntry] = lw::directory::kEntryMark;
  u[lw::directory::kIEntry + 1] = lw::directory::kEntryKind;
  WriteRecord(run, run.cylinderList.entry[0], lw::UnitFirstSector(lw::kDirectoryUnit), u.data(), kDirectoryUnitSize);
}

void WriteIUnit(Run& run) {
  auto& w = run.drive.workBlock;
  w[lw::unit::kType] = lw::unit::kIType;
  w[lw::unit::kPrevious] = w[lw::unit::kNext] = w[lw::unit::kZero] = 0;
  lw::unit::PutLength(w.data(), lw::iunit::kLength);
  for (int i = lw::unit::kData; i < lw::kUnitSize; i += 2) w[i] = lw::kWideBlank[0], w[i + 1] = lw::kWideBlank[1];
  WriteRecord(run, run.cylinderList.entry[0], lw::UnitFirstSector(lw::kIUnit), w.data(), lw::kUnitSize);
}

}  // namespace rovak
