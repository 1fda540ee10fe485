#include "docdisk/volume_index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/codes.h"
#include "docdisk/layout.h"
#include "docdisk/record_io.h"
#include "driver/run_state.h"
#include "host/encoding.h"

namespace rovak {

namespace {
using SjisArea = std::array<uint8_t, kRecordSize>;

// The Shift-JIS form of the document characters of the record in `view`.
// Each record gets a clean area of full-width blanks, so that no title shows
// bytes of another record where this one holds no document character.
SjisArea ToSjis(const DriveState& d) {
  SjisArea area;
  for (size_t i = 0; i < area.size(); i += 2) area[i] = kSjisWideBlank[0], area[i + 1] = kSjisWideBlank[1];
  DocCodeToSjis(d, 0, area.data());
  return area;
}

template <size_t N>
void CopyText(char (&field)[N], const uint8_t* from) {
  std::memcpy(field, from, N - 1);
  field[N - 1] = 0;
}

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void FillRow(Run& run, DocumentRow& row, int slot, lw::SectorPlace at) {
  namespace e = lw::entry;
  Record record;
  std::copy_n(run.drive.workBlock.begin(), kRecordSize, record.begin());
  SjisArea sjis = ToSjis(run.drive);
  // The slot the record lies in is its index number: a record whose byte 0x00
  // names another slot must not make an overwrite land on that slot.
  row.indexNumber = static_cast<int16_t>(slot);
  CopyText(row.documentId, record.data() + e::kDocumentId);
  CopyText(row.title, sjis.data() + e::kTitle);
  CopyText(row.paperText, sjis.data() + e::kPaperAgain);
  row.kind = lw::KindOf(record);
  CopyText(row.kindText, Sjis(lw::Kind(row.kind).text));
  row.head = static_cast<uint8_t>(at.head);
  row.sector = static_cast<uint8_t>(at.sector);
  if (row.kind != DocumentKind::Standard) ReadFreeFormatTitle(run, row, record);
}
}  // namespace

void ReadVolumeInfo(Run& run) {
  ReadRecord(run, lw::kSystemCylinder, lw::kVolumeRecordPlace, run.volumeRecord.data());
  char name[lw::volume::kNameSize + 1] = {};
  std::memcpy(name, run.volumeRecord.data() + lw::volume::kName, lw::volume::kNameSize);
  MoveTo(run, 4, 1);
  PrintF(run, Sjis("ﾎﾞﾘｭｰﾑ名  ： %4s").c_str(), DataText(name).c_str());
  MoveTo(run, 6, 1);
  PrintF(run, Sjis("文 書 数  ： %2d").c_str(), run.volumeRecord[lw::volume::kDocumentCount]);
}

void ReadIndex(Run& run) {
  DocumentList& list = run.documentList;
  list = DocumentList{};
  DocumentRow& fresh = list.row[0];
  CopyText(fresh.documentId, std::string("0000000000"));
  CopyText(fresh.title, Sjis("【　新　規　文　書　】　　　　　　　　　"));
  CopyText(fresh.paperText, Sjis("Ａ４縦"));
  CopyText(fresh.kindText, Sjis(lw::Kind(DocumentKind::Standard).text));

  MoveTo(run, 8, 1);
  Print(run, Sjis("ただいま索引を読んでいます。"));
  MoveTo(run, 9, 1);

  const int count = run.volumeRecord[lw::volume::kDocumentCount];
  int r = 1;
  bool freeFound = false;
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    lw::SectorPlace at = lw::IndexSlotPlace(p);
    ReadRecord(run, lw::kSystemCylinder, at, run.drive.workBlock.data());
    Print(run, ".");
    if (run.drive.workBlock[lw::entry::kIndexNumber] == 0) {
      if (!freeFound) {
        fresh.indexNumber = static_cast<int16_t>(p);
        fresh.head = static_cast<uint8_t>(at.head);
        fresh.sector = static_cast<uint8_t>(at.sector);
        freeFound = true;
      }
    } else if (r < kDocumentRows) {  // a 48th document finds the table full and is not listed
      FillRow(run, list.row[r], p, at);
      ++r;
    }
    if (r > count && freeFound) break;
  }
  list.count = r - 1;
}

void ReadFreeFormatTitle(Run& run, DocumentRow& row, const Record& record) {
  // A record that names no title unit, or no cylinder for it, keeps the title of its record.
  int b = record[lw::entry::kTitleUnit];
  if (b == 0) return;
  int cylinder = record[lw::Kind(row.kind).cylinderList + lw::UnitListEntry(b)];
  if (cylinder == 0 || cylinder > lw::kLastCylinder) return;
  ReadRecord(run, cylinder, lw::UnitFirstSector(b), run.drive.workBlock.data());
  SjisArea sjis = ToSjis(run.drive);
  CopyText(row.title, sjis.data() + lw::unit::kData);
  DriveState& d = run.drive;
  d.cylinder = lw::kSystemCylinder;
  d.head = row.head;
  d.sector = row.sector;
}

}  // namespace rovak
