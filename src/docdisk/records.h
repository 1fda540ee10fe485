// The disk tables as the program holds them, and each record's one decoder
// and encoder. Every record is handled in its text view.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/format_settings.h"

namespace rovak {

constexpr int kRecordSize = 256;
constexpr int kMapCylinders = 76;       // the map has a word for each of cylinders 1 to 76
constexpr int kCylinderListPlaces = 77; // at most 76 cylinders and the terminating 0
constexpr int kDocumentRows = 48;       // row 0, the new document, and 47 document rows
constexpr int kDirectoryUnitSize = 512;

using Record = std::array<uint8_t, kRecordSize>;

// ---- Volume record ---------------------------------------------------------
struct VolumeInfo {
  std::string name;  // the four bytes of the name field, as they stand
  int documentCount = 0;
};
VolumeInfo DecodeVolumeRecord(const Record& r);
void PutDocumentCount(Record& r, int count);  // modulo 256, in the count and its copy
void PutVolumeName(Record& r, const std::string& name);  // up to four bytes, blank-filled

// ---- Cylinder map ----------------------------------------------------------
struct CylinderMap {
  std::array<uint16_t, kMapCylinders + 1> word{};  // word[c] for cylinder c; word[0] unused
  Record image{};  // the map sector's text view, so the bytes behind the words go back as read
};
void DecodeCylinderMap(CylinderMap& map);  // the words from the image
void EncodeCylinderMap(CylinderMap& map);  // the words into the image

// Cylinders the document is written to, in order, ended by 0.
struct CylinderList {
  std::array<uint16_t, kCylinderListPlaces> entry{};
};

// ---- Index record ----------------------------------------------------------
enum class DocumentKind : uint8_t { Standard, Free, Free7 };

struct IndexEntry {
  int storedNumber = 0;  // the document's number, byte 0x00 as it stands; 0 marks a free slot
  DocumentKind kind = DocumentKind::Standard;
  std::string documentId;  // ten single-byte characters, as they stand
  std::string title;       // Shift-JIS, 40 bytes
  std::string paperText;   // Shift-JIS, 6 bytes: paper size and orientation
  int pages = -1;          // -1 when the field holds no three digits
  std::string date;        // YYMMDD, as it stands
  std::vector<uint8_t> cylinders;  // the kind's cylinder list up to its 0 or the record's end
  int titleUnit = 0;       // free kinds: the unit that opens with the title
  FormatSettings format;   // the seven values as an overwrite starts from; no title
};
IndexEntry DecodeIndexEntry(const Record& r);

// A document of the index as the selection list shows it.
struct DocumentRow {
  int16_t slot = 0;  // the index slot its record lies in, 1 to 48 (the number of a new document)
  char documentId[11] = {};
  char title[41] = {};      // Shift-JIS; a free kind's from its title unit
  char paperText[7] = {};   // Shift-JIS
  char kindText[5] = {};    // Shift-JIS
  DocumentKind kind = DocumentKind::Standard;
  uint8_t head = 0;
  uint8_t sector = 0;
  IndexEntry entry;         // the whole record decoded
};

struct DocumentList {
  std::array<DocumentRow, kDocumentRows> row{};
  int count = 0;  // document rows, 1 to count
};

// ---- Unit header -----------------------------------------------------------
struct UnitHeader {
  uint8_t type = 0;
  uint8_t previous = 0;
  uint8_t next = 0;
  int length = 0;  // bytes after the header
  uint8_t zero = 0;
};
UnitHeader DecodeUnitHeader(const uint8_t* unit);
void EncodeUnitHeader(uint8_t* unit, const UnitHeader& h);

}  // namespace rovak
