// The layout of a LANWORD floppy as far as the program reads or writes it.
// Every offset and byte value is a text-view value (the disk holds the byte
// code image of each byte). Every reader and writer takes its places from here.
#pragma once
#include <cstdint>
#include <string_view>

#include "docdisk/records.h"
#include "floppy/geometry.h"

namespace rovak::lw {

// ---- Geometry -------------------------------------------------------------
constexpr int kLastCylinder = kCylinders - 1;  // cylinders 0 to 76
using rovak::kHeads;
using rovak::kSectorsPerTrack;
constexpr int kSectorsPerCylinder = kHeads * kSectorsPerTrack;  // linear sectors 1 to 52
constexpr int kSystemCylinder = 1;
constexpr int kFirstDocumentCylinder = 2;  // the system cylinder is never given to a document
constexpr int kLastDocumentCylinder = 74;  // 75 and 76 are carried through, never offered

constexpr bool IsDocumentCylinder(int c) { return c >= kFirstDocumentCylinder && c <= kLastDocumentCylinder; }

struct SectorPlace {
  uint16_t head = 0;
  uint16_t sector = 0;
  friend constexpr bool operator==(const SectorPlace&, const SectorPlace&) = default;
};

// Linear sector n (1 to 52) of a cylinder: head 0 sectors 1-26, then head 1 sectors 1-26.
constexpr SectorPlace LinearSector(int n) {
  return n <= kSectorsPerTrack ? SectorPlace{0, static_cast<uint16_t>(n)}
                               : SectorPlace{1, static_cast<uint16_t>(n - kSectorsPerTrack)};
}

// ---- The system cylinder ---------------------------------------------------
constexpr SectorPlace kVolumeRecordPlace{0, 1};
constexpr SectorPlace kCylinderMapPlace{0, 2};

// ---- Volume record (256 bytes) ---------------------------------------------
namespace volume {
constexpr int kDocumentCount = 0x18;
constexpr int kDocumentCountCopy = 0x1A;  // written with the count, never read
constexpr int kName = 0x20;
constexpr int kNameSize = 4;
}  // namespace volume

// ---- Cylinder map (256 bytes) ----------------------------------------------
// Word of cylinder c (1 to 76) at 2·(c − 1), high byte first; bytes 0x98 to 0xFF are not interpreted.
namespace map {
constexpr int WordOffset(int c) { return 2 * (c - 1); }
constexpr int kWordsEnd = WordOffset(kMapCylinders + 1);  // 0x98
constexpr uint16_t kFree = 0;
constexpr uint16_t Word(const uint8_t* map, int c) {
  return static_cast<uint16_t>(map[WordOffset(c)] << 8 | map[WordOffset(c) + 1]);
}
constexpr void PutWord(uint8_t* map, int c, uint16_t w) {
  map[WordOffset(c)] = static_cast<uint8_t>(w >> 8);
  map[WordOffset(c) + 1] = static_cast<uint8_t>(w);
}
}  // namespace map
static_assert(map::kWordsEnd == 0x98);

// ---- Index -----------------------------------------------------------------
constexpr int kIndexSlots = 48;
constexpr int kLastWritableSlot = 45;  // documents are written to slots 1 to 45 only
constexpr int kHead0Slots = 22;        // slots 1 to 22 on head 0 from sector 5
constexpr int kFirstSlotSector = 5;

// Index slot p (1 to 48) on the system cylinder.
constexpr SectorPlace IndexSlotPlace(int p) {
  return p <= kHead0Slots ? SectorPlace{0, static_cast<uint16_t>(p + kFirstSlotSector - 1)}
                          : SectorPlace{1, static_cast<uint16_t>(p - kHead0Slots)};
}

// ---- Index record (IndexEntry, 256 bytes) ----------------------------------
namespace entry {
constexpr int kIndexNumber = 0x00;   // 0 marks a free slot
constexpr int kNotInterpreted = 0x01;  // never written: kept on an overwrite
constexpr int kTitle = 0x02;         // document text, 20 characters
constexpr int kTitleSize = 40;
constexpr int kBlank2A = 0x2A;       // 0x20 0x20
constexpr int kConst2C = 0x2C;       // 0x31
constexpr int kWideBlank2D = 0x2D;   // 0x60 0x21
constexpr int kFreeMark = 0x2F;      // 0x46 marks a free document
constexpr int kBlank30 = 0x30;
constexpr int kFree7Mark = 0x31;     // 0x46 marks a free-7 document
constexpr int kBlank32 = 0x32;       // two bytes
constexpr int kConst34 = 0x34;       // "０１"
constexpr int kPaper = 0x38;         // "Ａ４", "Ｂ４" or "Ｂ５"
constexpr int kPaperAgain = 0x3C;
constexpr int kPaperSize = 4;
constexpr int kOrientation = 0x40;   // "縦" portrait, "横" landscape
constexpr int kOrientationSize = 2;
constexpr int kWideBlank42 = 0x42;
constexpr int kPageCount = 0x44;     // three full-width digits
constexpr int kConst4A = 0x4A;       // "003" and a 0 byte
constexpr int kDate = 0x4E;          // YYMMDD
constexpr int kDateAgain = 0x54;
constexpr int kDateSize = 6;
constexpr int kZeros5A = 0x5A;       // "0000000000"
constexpr int kDocumentId = 0x64;    // volume name, "0000", index number in two digits
constexpr int kDocumentIdSize = 10;
constexpr int kIdZeros = 0x68;
constexpr int kIdNumber = 0x6C;
constexpr int kWideBlanks6E = 0x6E;  // four full-width blanks
constexpr int kCharsPerLine = 0x76;  // three full-width digits
constexpr int kWritingDirection = 0x7C;  // "横書" horizontal, "縦書" vertical
constexpr int kWritingDirectionSize = 4;
constexpr int kOne80 = 0x80;         // "１"
constexpr int kOne82 = 0x82;         // "１"
constexpr int kLinesPerPage = 0x84;  // two full-width digits
constexpr int kZeros88 = 0x88;
constexpr int kOne8A = 0x8A;         // "１"
constexpr int kZeros8C = 0x8C;       // "００"
constexpr int kBlanks90 = 0x90;      // "　　"
constexpr int kLeftMargin = 0x94;    // two full-width digits
constexpr int kTopMargin = 0x98;     // two full-width digits
constexpr int kConst9C = 0x9C;       // 0x01
constexpr int kConstA0 = 0xA0;       // 0x80
constexpr int kConstB0 = 0xB0;       // 0x01
constexpr int kTitleUnit = 0xDF;     // free and free-7 documents: the unit that holds the title
constexpr int kCylinderList = 0xE0;  // one byte a cylinder, ended by 0 or the end of the record
constexpr int kCylinderListFree7 = 0xE1;
constexpr int kMaxOwnedCylinders = 32;
constexpr uint8_t kFreeFormatMark = 0x46;
constexpr uint8_t kBlank = 0x20;
}  // namespace entry

// ---- Document kinds --------------------------------------------------------
struct KindInfo {
  const char* text;       // UTF-8
  std::string_view sjis;  // the same in Shift-JIS, as the list shows it (a test holds the two together)
  int cylinderList;       // where the kind's cylinder list starts
};
constexpr KindInfo kKinds[] = {
    {"標準", "\x95\x57\x8F\x80", entry::kCylinderList},       // Standard
    {"自由", "\x8E\xA9\x97\x52", entry::kCylinderList},       // Free
    {"自７", "\x8E\xA9\x82\x56", entry::kCylinderListFree7},  // Free7
};
constexpr const KindInfo& Kind(DocumentKind k) { return kKinds[static_cast<int>(k)]; }

constexpr DocumentKind KindOf(const Record& r) {
  if (r[entry::kFreeMark] == entry::kFreeFormatMark) return DocumentKind::Free;
  if (r[entry::kFree7Mark] == entry::kFreeFormatMark) return DocumentKind::Free7;
  return DocumentKind::Standard;
}

// ---- Units -----------------------------------------------------------------
// A document's 1024-byte units are numbered from 1 through its cylinder list.
constexpr int kUnitSize = 1024;
constexpr int kSectorsPerUnit = 4;
constexpr int kUnitsPerCylinder = 13;
constexpr int kDirectoryUnit = 1;
constexpr int kIUnit = 2;
constexpr int kFirstTextUnit = 3;
constexpr int kLastUnit = 128;  // the directory unit has entries for units up to 128

constexpr int UnitListEntry(int u) { return (u - 1) / kUnitsPerCylinder; }  // counted from 0
constexpr int UnitPosition(int u) { return (u - 1) % kUnitsPerCylinder + 1; }  // 1 to 13
constexpr int UnitFirstLinearSector(int u) { return (kSectorsPerUnit * u - 3) % kSectorsPerCylinder; }
constexpr SectorPlace UnitFirstSector(int u) { return LinearSector(UnitFirstLinearSector(u)); }
constexpr uint16_t UnitBit(int u) { return static_cast<uint16_t>(1u << (12 - (u - 1) % kUnitsPerCylinder)); }
constexpr uint16_t kAllUnits = 0x1FFF;
constexpr uint16_t kFirstCylinderStart = 0x1800;  // the directory unit and the I unit

// Unit header: six bytes.
namespace unit {
constexpr int kType = 0;
constexpr int kPrevious = 1;  // text unit: one less than its unit number; 0 otherwise
constexpr int kNext = 2;      // the next text unit, 0 for none
constexpr int kLength = 3;    // bytes after the header, 16 bits, low byte first
constexpr int kZero = 5;
constexpr int kData = 6;
constexpr uint8_t kDirectoryType = 0x43;
constexpr uint8_t kIType = 0x49;
constexpr uint8_t kTextType = 0x54;
constexpr int Length(const uint8_t* header) { return header[kLength] | header[kLength + 1] << 8; }
constexpr void PutLength(uint8_t* header, int n) {
  header[kLength] = static_cast<uint8_t>(n);
  header[kLength + 1] = static_cast<uint8_t>(n >> 8);
}
}  // namespace unit

// Directory unit: 512 bytes in the first two sectors of its unit.
namespace directory {
constexpr int kSectors = 2;
constexpr int kIEntry = 6;        // 0x80 0x02
constexpr uint8_t kEntryMark = 0x80;
constexpr uint8_t kEntryKind = 0x02;
constexpr uint8_t kFill = 0x20;
constexpr int EntryOffset(int u) { return 4 * u - 4; }  // text unit u, 4 bytes
constexpr int Length(int lastUnit) { return 4 * lastUnit - 6; }
}  // namespace directory
static_assert(directory::EntryOffset(kLastUnit) + 4 == kDirectoryUnitSize);

// I unit: 1024 bytes, the header and 509 full-width blanks.
namespace iunit {
constexpr int kLength = kUnitSize - unit::kData;  // 1018
}  // namespace iunit

// Text in the text view.
constexpr uint8_t kWideBlank[2] = {0x60, 0x21};
constexpr uint8_t kWideDigitLead = 0x62;  // a full-width digit is 0x62 and the ASCII digit

}  // namespace rovak::lw
