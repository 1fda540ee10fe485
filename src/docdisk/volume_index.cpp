/*
 * Reads the volume record and the index slots of the system cylinder into buffers that the session
 * keeps. ReadVolumeInfo has to come before ReadIndex, which takes the document count from
 * volumeRecord without reading it again. The slot reads and ReadFreeFormatTitle share workBlock,
 * so a record must be decoded before the next read replaces it. ReadOldDocument works on a row
 * chosen earlier and keeps its record apart, in indexSectorImage.
 */
#include "docdisk/volume_index.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "docdisk/codes.h"
#include "docdisk/cylinders.h"
#include "docdisk/record_io.h"

namespace rovak {

namespace {
template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  // Clearing the whole field and copying at most N - 1 bytes keeps it terminated. A title of 41
  // bytes loses its last one in title[41].
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

Record WorkRecord(const DriveState& d) {
  Record r;
  std::copy_n(d.workBlock.begin(), kRecordSize, r.begin());
  return r;
}
}  // namespace

VolumeInfo ReadVolumeInfo(DiskSession& disk) {
  ReadRecord(disk, lw::kSystemCylinder, lw::kVolumeRecordPlace, disk.volumeRecord.data());
  return DecodeVolumeRecord(disk.volumeRecord);
}

DocumentRow ReadIndexRecord(DiskSession& disk, int p) {
  const lw::SectorPlace at = lw::IndexSlotPlace(p);
  ReadRecord(disk, lw::kSystemCylinder, at, disk.drive.workBlock.data());
  DocumentRow row;
  row.entry = DecodeIndexEntry(WorkRecord(disk.drive));
  // The slot the record lies in is its index number: a record whose byte 0x00
  // names another slot must not make an overwrite land on that slot.
  row.slot = static_cast<int16_t>(p);
  CopyText(row.documentId, row.entry.documentId);
  CopyText(row.title, row.entry.title);
  CopyText(row.paperText, row.entry.paperText);
  row.kind = row.entry.kind;
  CopyText(row.kindText, lw::Kind(row.kind).sjis);
  // The place is kept with the row so that ReadOldDocument can read the same record again.
  row.head = static_cast<uint8_t>(at.head);
  row.sector = static_cast<uint8_t>(at.sector);
  return row;
}

int ReadIndexNumber(DiskSession& disk, int p) {
  ReadRecord(disk, lw::kSystemCylinder, lw::IndexSlotPlace(p), disk.drive.workBlock.data());
  return disk.drive.workBlock[lw::entry::kIndexNumber];
}

const DocumentList& ReadIndex(DiskSession& disk, const std::function<void()>& recordRead) {
  DocumentList& list = disk.documentList;
  list = DocumentList{};
  DocumentRow& fresh = list.row[0];
  CopyText(fresh.documentId, std::string("0000000000"));
  CopyText(fresh.title, kNewDocumentTitle);
  CopyText(fresh.paperText, kNewDocumentPaper);
  CopyText(fresh.kindText, lw::Kind(DocumentKind::Standard).sjis);

  const int count = DecodeVolumeRecord(disk.volumeRecord).documentCount;
  // r is the next row to fill, so r - 1 documents are listed at each point.
  int r = 1;
  bool freeFound = false;
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    DocumentRow row = ReadIndexRecord(disk, p);
    if (recordRead) recordRead();
    if (row.entry.storedNumber == 0) {
      if (!freeFound) {
        fresh.slot = static_cast<int16_t>(p);
        fresh.head = row.head;
        fresh.sector = row.sector;
        freeFound = true;
      }
    } else if (r < kDocumentRows) {  // a 48th document finds the table full and is not listed
      // This read replaces workBlock, which does no harm because the row is already decoded.
      if (row.kind != DocumentKind::Standard) ReadFreeFormatTitle(disk, row);
      list.row[r++] = std::move(row);
    }
    // With a count of 2 and documents in slots 1 and 2, the walk still reads slot 3 to find a free
    // one, then stops. A count higher than the documents present makes it read all the slots.
    if (r > count && freeFound) break;
  }
  list.count = r - 1;
  return list;
}

void ReadFreeFormatTitle(DiskSession& disk, DocumentRow& row) {
  // A record that names no title unit, or no cylinder for it, keeps the title of its record.
  const int b = row.entry.titleUnit;
  // A negative entry becomes a huge one in this cast, so the size test below turns it away too.
  const size_t entry = static_cast<size_t>(lw::UnitListEntry(b));
  if (b == 0 || entry >= row.entry.cylinders.size()) return;
  const int cylinder = row.entry.cylinders[entry];
  // Decoding ends the list at its first 0, so cylinder 0 cannot turn up here and only the upper
  // bound is tested.
  if (cylinder > lw::kLastCylinder) return;
  ReadRecord(disk, cylinder, lw::UnitFirstSector(b), disk.drive.workBlock.data());
  CopyText(row.title, DocumentText(disk.drive.workBlock.data() + lw::unit::kData, lw::entry::kTitleSize));
  DriveState& d = disk.drive;
  // The drive state is left naming the row's index record, not the sector the title came from.
  d.cylinder = lw::kSystemCylinder;
  d.head = row.head;
  d.sector = row.sector;
}

IndexEntry ReadOldDocument(DiskSession& disk, const DocumentRow& row) {
  // If this read throws, no cylinders have been taken yet.
  ReadRecord(disk, lw::kSystemCylinder, {row.head, row.sector}, disk.indexSectorImage.data());
  TakeOwnedCylinders(disk, row.kind);
  return DecodeIndexEntry(disk.indexSectorImage);
}

}  // namespace rovak
