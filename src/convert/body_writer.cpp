#include "convert/body_writer.h"

#include "convert/converter.h"
#include "docdisk/codes.h"
#include "docdisk/layout.h"

namespace rovak {

namespace {
// Unit 128 is the last the directory unit has an entry for; the cylinders it
// takes fit the record's cylinder field.
static_assert(lw::UnitListEntry(lw::kLastUnit) + 2 <= 0x100 - lw::entry::kCylinderList);

bool EndsWithLineStart(const uint8_t* unit) {
  int length = lw::unit::Length(unit);
  if (length < 2) return false;
  const uint8_t* last = unit + lw::unit::kData + length - 2;
  return last[0] == RowToLead(LineStartCode >> 8) && last[1] == (LineStartCode & 0xFF);
}

void LowerLineCount(DiskSession& disk, int u) {
  uint8_t& count = disk.directoryUnit[lw::directory::EntryOffset(u) + 3];
  if (count > 0) --count;
}
}  // namespace

int WriteBody(DiskSession& disk, ConversionState& conversion, const uint8_t* text, const FormatSettings& format,
              const CylinderTaken& cylinderTaken) {
  DriveState& d = disk.drive;
  const auto& list = disk.cylinderList.entry;
  uint8_t* field = disk.indexSectorImage.data() + lw::entry::kCylinderList;
  auto& word = disk.cylinderMap.word;
  auto taken = [&](int c) {
    if (cylinderTaken) cylinderTaken(c);
  };

  StartConversion(conversion);
  d.view = d.workBlock.data();
  int listAt = 0;
  uint16_t c = list[listAt];
  word[c] = lw::kFirstCylinderStart;
  d.cylinder = c;
  taken(c);

  int u = lw::kFirstTextUnit;
  int p = 0;
  bool ended = false;
  for (;;) {
    ended = ConvertUnit(conversion, text, format, d.workBlock.data()) == 1;
    uint8_t* w = d.workBlock.data();
    bool lastOfCylinder = u % lw::kUnitsPerCylinder == 0;
    bool lastPlace = u == lw::kLastUnit || (lastOfCylinder && list[listAt + 1] == 0);
    // A text that fills the last unit there is room for exactly still wants
    // the empty unit behind it, as every exact fill does; with no room for it
    // the text is reported as not whole, and the full unit keeps its count.
    bool chainEnds = ended || lastPlace;
    EncodeUnitHeader(w, {lw::unit::kTextType, static_cast<uint8_t>(u - 1), static_cast<uint8_t>(chainEnds ? 0 : u + 1),
                         DecodeUnitHeader(w).length, 0});
    ViewToDisk(d, 0, lw::kUnitSize);
    const bool endsWithLineStart = EndsWithLineStart(w);
    WriteUnit(disk, u);
    RecordUnit(disk, u, conversion.linesInUnit);
    word[c] = NextUnitBit(word[c]);
    if (ended) {
      // The line start that follows the text's last line is not counted when
      // it is this unit's last code. A unit the text filled exactly keeps its
      // count: the empty unit behind it counts 0.
      if (endsWithLineStart) LowerLineCount(disk, u);
      break;
    }
    if (u == lw::kLastUnit) break;  // the rest of the text has no room in the directory unit
    if (lastOfCylinder) {
      field[p++] = static_cast<uint8_t>(c);
      c = list[++listAt];
      if (c == 0) break;
      taken(c);
      word[c] = lw::map::kFree;
      d.cylinder = c;
    }
    ++u;
  }
  field[p] = static_cast<uint8_t>(c);
  return ended ? 0 : 1;
}

void WriteUnit(Floppy& floppy, int u) {
  DriveState& d = floppy.drive;
  int first = lw::UnitFirstLinearSector(u);
  for (int i = 0; i < lw::kSectorsPerUnit; ++i) {
    lw::SectorPlace at = lw::LinearSector(first + i);  // position 7 goes on from head 0 to head 1
    d.head = at.head;
    d.sector = at.sector;
    WriteSector(floppy, static_cast<uint16_t>(i * kSectorSlotSize));
  }
}

uint16_t NextUnitBit(uint16_t w) {
  if (w == 0) return 0x1000;
  int p = 0;
  while (p < 13 && !(w & (1u << p))) ++p;
  if (p == 0) return w;
  return static_cast<uint16_t>(w | 1u << (p - 1));
}

void RecordUnit(DiskSession& disk, int u, int16_t linesInUnit) {
  if (u < lw::kFirstTextUnit || u > lw::kLastUnit) return;  // never past the 512-byte image
  uint8_t* e = disk.directoryUnit.data() + lw::directory::EntryOffset(u);
  e[0] = lw::directory::kEntryMark;
  e[1] = static_cast<uint8_t>(u);
  e[2] = lw::directory::kEntryKind;
  e[3] = static_cast<uint8_t>(linesInUnit);
  lw::unit::PutLength(disk.directoryUnit.data(), lw::directory::Length(u));
}

}  // namespace rovak
