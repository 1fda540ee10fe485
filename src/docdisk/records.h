// The disk tables as the program holds them while it runs.
#pragma once
#include <array>
#include <cstdint>

namespace rovak {

constexpr int kRecordSize = 256;
constexpr int kMapCylinders = 76;       // the map has a word for each of cylinders 1 to 76
constexpr int kCylinderListPlaces = 77; // at most 76 cylinders and the terminating 0
constexpr int kDocumentRows = 48;       // row 0, the new document, and 47 document rows
constexpr int kDirectoryUnitSize = 512;

using Record = std::array<uint8_t, kRecordSize>;

struct CylinderMap {
  std::array<uint16_t, kMapCylinders + 1> word{};  // word[c] for cylinder c; word[0] unused
  Record image{};  // the map sector's text view, so the bytes behind the words go back as read
};

// Cylinders the document is written to, in order, ended by 0.
struct CylinderList {
  std::array<uint16_t, kCylinderListPlaces> entry{};
};

enum class DocumentKind : uint8_t { Standard, Free, Free7 };

struct DocumentRow {
  int16_t indexNumber = 0;
  char documentId[11] = {};
  char title[41] = {};      // Shift-JIS
  char paperText[7] = {};   // Shift-JIS
  char kindText[5] = {};    // Shift-JIS
  DocumentKind kind = DocumentKind::Standard;
  uint8_t head = 0;
  uint8_t sector = 0;
};

struct DocumentList {
  std::array<DocumentRow, kDocumentRows> row{};
  int count = 0;  // document rows, 1 to count
};

}  // namespace rovak
