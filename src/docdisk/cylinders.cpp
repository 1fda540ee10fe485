#include "docdisk/cylinders.h"

#include <algorithm>

#include "docdisk/layout.h"
#include "docdisk/record_io.h"

namespace rovak {

CylinderSet ReadListedCylinders(DiskSession& disk, int exceptSlot, std::vector<int>* unread) {
  DriveState& d = disk.drive;
  const DriveStatus before = StatusOf(d);
  CylinderSet listed;
  Record r;
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    try {
      ReadRecord(disk, lw::kSystemCylinder, lw::IndexSlotPlace(p), r.data());
    } catch (const DiskError&) {
      if (unread) unread->push_back(p);
      d.view = d.workBlock.data();
      continue;
    }
    if (p == exceptSlot || r[lw::entry::kIndexNumber] == 0) continue;
    for (uint8_t c : DecodeIndexEntry(r).cylinders) listed[c] = true;
  }
  d.cylinder = before.cylinder, d.head = before.head, d.sector = before.sector, d.status = before.status;
  return listed;
}

int LoadCylinderMap(DiskSession& disk, uint16_t ownedCylinderCount, OtherDocuments others) {
  CylinderMap& map = disk.cylinderMap;
  ReadRecord(disk, lw::kSystemCylinder, lw::kCylinderMapPlace, map.image.data());
  DecodeCylinderMap(map);
  // A map can show a cylinder free that a document uses (a sector that could
  // not be read comes back zeroed), and a record can list another document's
  // cylinder: what the index lists is taken, whatever the map says.
  const CylinderSet taken = others.known ? *others.known
                            : others.read ? ReadListedCylinders(disk, others.exceptSlot, others.unread)
                                          : CylinderSet{};

  // The owned cylinders stay in front, in their order. An entry that is no
  // document cylinder (the system cylinder, 75, 76, beyond the disk), that
  // stands twice or that another document lists is dropped, so that neither a
  // crafted record nor a map that shows an owned cylinder free can put a
  // cylinder into the list twice, a document onto the system cylinder, or
  // release another document's cylinder.
  auto& list = disk.cylinderList.entry;
  CylinderSet listed = taken;
  int n = 0;
  int owned = std::min<int>({ownedCylinderCount, lw::entry::kMaxOwnedCylinders, kCylinderListPlaces - 1});
  for (int i = 0; i < owned && list[i] != 0; ++i) {
    uint16_t c = list[i];
    if (!lw::IsDocumentCylinder(c) || listed[c]) continue;
    listed[c] = true;
    list[n++] = c;
  }
  disk.ownedCylinderCount = static_cast<uint16_t>(n);
  for (int c = lw::kFirstDocumentCylinder; c <= lw::kLastDocumentCylinder; ++c)
    if (map.word[c] == lw::map::kFree && !listed[c]) list[n++] = static_cast<uint16_t>(c);
  list[n] = 0;
  return n == 0 ? 1 : 0;
}

void StoreCylinderMap(DiskSession& disk) {
  EncodeCylinderMap(disk.cylinderMap);
  WriteRecord(disk, lw::kSystemCylinder, lw::kCylinderMapPlace, disk.cylinderMap.image.data(), kRecordSize);
}

void AdjustDocumentCount(DiskSession& disk, int delta) {
  Record& v = disk.volumeRecord;
  PutDocumentCount(v, DecodeVolumeRecord(v).documentCount + delta);
  WriteRecord(disk, lw::kSystemCylinder, lw::kVolumeRecordPlace, v.data(), kRecordSize);
}

void ReleaseOldDocument(DiskSession& disk) {
  AdjustDocumentCount(disk, -1);
  for (int i = 0; i < disk.ownedCylinderCount; ++i)
    if (uint16_t c = disk.cylinderList.entry[i]; lw::IsDocumentCylinder(c)) disk.cylinderMap.word[c] = lw::map::kFree;
  StoreCylinderMap(disk);
  std::fill(disk.indexSectorImage.begin() + lw::entry::kCylinderList, disk.indexSectorImage.end(), 0);
}

void WriteDirectoryUnit(DiskSession& disk) {
  auto& u = disk.directoryUnit;
  EncodeUnitHeader(u.data(), {lw::unit::kDirectoryType, 0, 0, DecodeUnitHeader(u.data()).length, 0});
  u[lw::directory::kIEntry] = lw::directory::kEntryMark;
  u[lw::directory::kIEntry + 1] = lw::directory::kEntryKind;
  WriteRecord(disk, disk.cylinderList.entry[0], lw::UnitFirstSector(lw::kDirectoryUnit), u.data(), kDirectoryUnitSize);
}

void WriteIUnit(DiskSession& disk) {
  auto& w = disk.drive.workBlock;
  EncodeUnitHeader(w.data(), {lw::unit::kIType, 0, 0, lw::iunit::kLength, 0});
  for (int i = lw::unit::kData; i < lw::kUnitSize; i += 2) w[i] = lw::kWideBlank[0], w[i + 1] = lw::kWideBlank[1];
  WriteRecord(disk, disk.cylinderList.entry[0], lw::UnitFirstSector(lw::kIUnit), w.data(), lw::kUnitSize);
}

void TakeOwnedCylinders(DiskSession& disk, DocumentKind kind) {
  // Only cylinders a document may hold, each once: a crafted record must not
  // bring the system cylinder, cylinders 75 and 76 or one cylinder twice.
  const Record& r = disk.indexSectorImage;
  uint16_t n = 0;
  const int start = lw::Kind(kind).cylinderList;
  for (int at = start; at < kRecordSize && at < start + lw::entry::kMaxOwnedCylinders && r[at] != 0; ++at) {
    const uint16_t c = r[at];
    const auto taken = disk.cylinderList.entry.begin();
    if (lw::IsDocumentCylinder(c) && std::find(taken, taken + n, c) == taken + n) disk.cylinderList.entry[n++] = c;
  }
  disk.cylinderList.entry[n] = 0;
  disk.ownedCylinderCount = n;
}

}  // namespace rovak
