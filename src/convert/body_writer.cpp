#include "convert/body_writer.h"

#include <string>

#include "convert/codes.h"
#include "convert/converter.h"
#include "docdisk/layout.h"
#include "driver/run_state.h"
#include "floppy/sector_io.h"
#include "host/encoding.h"

namespace rovak {

namespace {
constexpr int kRow = 19;
constexpr int kLabelColumn = 6;
constexpr int kNumbersColumn = 26;

// Unit 128 is the last the directory unit has an entry for; the cylinders it
// takes fit the record's cylinder field.
static_assert(lw::UnitListEntry(lw::kLastUnit) + 2 <= 0x100 - lw::entry::kCylinderList);

bool EndsWithLineStart(const uint8_t* unit) {
  int length = lw::unit::Length(unit);
  if (length < 2) return false;
  const uint8_t* last = unit + lw::unit::kData + length - 2;
  return last[0] == RowToLead(LineStartCode >> 8) && last[1] == (LineStartCode & 0xFF);
}

void LowerLineCount(Run& run, int u) {
  uint8_t& count = run.directoryUnit[lw::directory::EntryOffset(u) + 3];
  if (count > 0) --count;
}
}  // namespace

int WriteBody(Run& run) {
  DriveState& d = run.drive;
  const auto& list = run.cylinderList.entry;
  uint8_t* field = run.indexSectorImage.data() + lw::entry::kCylinderList;
  auto& word = run.cylinderMap.word;

  StartConversion(run);
  d.view = d.workBlock.data();
  int listAt = 0;
  uint16_t c = list[listAt];
  word[c] = lw::kFirstCylinderStart;
  d.cylinder = c;
  MoveTo(run, kRow, kLabelColumn);
  Print(run, Sjis("書き込みシリンダ＞") + std::string(27, ' '));
  MoveTo(run, kRow, kNumbersColumn);
  PrintF(run, "%2d  ", c);

  int u = lw::kFirstTextUnit;
  int p = 0;
  bool ended = false;
  bool previousEndsWithLineStart = false;
  for (;;) {
    ended = ConvertUnit(run) == 1;
    uint8_t* w = d.workBlock.data();
    bool lastOfCylinder = u % lw::kUnitsPerCylinder == 0;
    bool lastPlace = u == lw::kLastUnit || (lastOfCylinder && list[listAt + 1] == 0);
    // A text that fills the last unit there is room for exactly is whole: the
    // empty unit that would follow it is not needed to say so.
    if (lastPlace && !ended && run.conversion.carryCount == 0 &&
        run.TextBuffer()[run.conversion.textPosition] == EndOfTextMark)
      ended = true;
    bool chainEnds = ended || lastPlace;
    w[lw::unit::kType] = lw::unit::kTextType;
    w[lw::unit::kPrevious] = static_cast<uint8_t>(u - 1);
    w[lw::unit::kNext] = static_cast<uint8_t>(chainEnds ? 0 : u + 1);
    w[lw::unit::kZero] = 0;
    ViewToDisk(d, 0, lw::kUnitSize);
    bool endsWithLineStart = EndsWithLineStart(w);
    WriteUnit(run, u);
    RecordUnit(run, u);
    word[c] = NextUnitBit(word[c]);
    if (ended) {
      // The line start that follows the text's last line is not counted. It
      // is this unit's last code, or, when the text filled the unit before
      // exactly and this one holds no code, the last code of that unit.
      if (endsWithLineStart)
        LowerLineCount(run, u);
      else if (lw::unit::Length(w) == 0 && previousEndsWithLineStart)
        LowerLineCount(run, u - 1);
      break;
    }
    if (u == lw::kLastUnit) break;  // the rest of the text has no room in the directory unit
    if (lastOfCylinder) {
      field[p++] = static_cast<uint8_t>(c);
      c = list[++listAt];
      if (c == 0) break;
      PrintF(run, "%2d  ", c);
      word[c] = lw::map::kFree;
      d.cylinder = c;
    }
    previousEndsWithLineStart = endsWithLineStart;
    ++u;
  }
  field[p] = static_cast<uint8_t>(c);
  return ended ? 0 : 1;
}

void WriteUnit(Run& run, int u) {
  DriveState& d = run.drive;
  int first = lw::UnitFirstLinearSector(u);
  for (int i = 0; i < lw::kSectorsPerUnit; ++i) {
    lw::SectorPlace at = lw::LinearSector(first + i);  // position 7 goes on from head 0 to head 1
    d.head = at.head;
    d.sector = at.sector;
    WriteSector(run, static_cast<uint16_t>(i * kSectorSlotSize));
  }
}

uint16_t NextUnitBit(uint16_t w) {
  if (w == 0) return 0x1000;
  int p = 0;
  while (p < 13 && !(w & (1u << p))) ++p;
  if (p == 0) return w;
  return static_cast<uint16_t>(w | 1u << (p - 1));
}

void RecordUnit(Run& run, int u) {
  if (u < lw::kFirstTextUnit || u > lw::kLastUnit) return;  // never past the 512-byte image
  uint8_t* e = run.directoryUnit.data() + lw::directory::EntryOffset(u);
  e[0] = lw::directory::kEntryMark;
  e[1] = static_cast<uint8_t>(u);
  e[2] = lw::directory::kEntryKind;
  e[3] = static_cast<uint8_t>(run.conversion.linesInUnit);
  lw::unit::PutLength(run.directoryUnit.data(), lw::directory::Length(u));
}

}  // namespace rovak
