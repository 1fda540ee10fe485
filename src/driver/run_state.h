// The program-wide records of one run, held together and passed by reference.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/conversion_state.h"
#include "docdisk/records.h"
#include "driver/console.h"
#include "floppy/drive_state.h"
#include "floppy/sector_device.h"
#include "host/clock.h"

namespace rovak {

constexpr size_t kTextBufferSize = 0xB000;  // 45056
constexpr int kDriveUnits = 4;

enum class Paper : int16_t { A4 = 1, B4 = 2, B5 = 3 };

struct FormatSettings {
  int16_t paperSize = 0;         // 1 A4, 2 B4, 3 B5
  int16_t paperOrientation = 0;  // 1 portrait, 2 landscape
  int16_t writingDirection = 0;  // 1 horizontal, 2 vertical
  int16_t topMargin = 0;
  int16_t leftMargin = 0;
  int16_t charsPerLine = 0;
  int16_t linesPerPage = 0;
  char title[41] = {};  // 40 bytes of Shift-JIS double-byte text and a NUL
};

// The seven fields in the order of the "/X" options P, D, T, U, L, J, G.
constexpr int kFormatFields = 7;
int16_t& FormatField(FormatSettings& f, int i);

// Values the command line gave; they win over the starting values of the selection step.
struct FormatOptions {
  std::array<std::optional<int16_t>, kFormatFields> field{};
};

struct FormatLimits {
  int16_t maxCharsPerLine = 0;
  int16_t maxLinesPerPage = 0;
  int16_t maxTopMargin = 10;
  int16_t maxLeftMargin = 12;
};

// What the confirmation line of an overwrite shows.
struct ChosenDocument {
  char documentId[11] = {};
  char paperText[7] = {};
  char kindText[5] = {};
  DocumentKind kind = DocumentKind::Standard;
};

struct Run {
  Run(Console& c, const Clock& k) : console(c), clock(k) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Console& console;
  const Clock& clock;
  std::array<SectorDevice*, kDriveUnits> units{};  // a device for each assigned floppy unit

  // The driver's values.
  using Allocator = uint8_t* (*)(size_t);
  Allocator allocate = nullptr;  // how TextBuffer is allocated; nullptr for the heap
  std::unique_ptr<uint8_t[]> textBuffer;  // TextBuffer, kTextBufferSize bytes
  std::string inputFileName = "lwtmp.txt";  // the host path, opened as given
  std::string inputFileNameSjis = "lwtmp.txt";  // its Shift-JIS form, shown and used for a title
  int16_t targetIndexNumber = 0;
  int16_t newDocument = 1;
  uint16_t ownedCylinderCount = 0;
  FunctionKeyTable savedFunctionKeys{};
  FunctionKeyTable programFunctionKeys{};
  bool functionKeysChanged = false;
  FormatOptions options;
  int keysAfterInputEnded = 0;  // keys read once the console's input had run out

  // Console.
  char driveLetters[17] = {};

  // Sector access.
  DriveState drive;

  // Disk tables.
  Record volumeRecord{};
  CylinderMap cylinderMap;
  CylinderList cylinderList;
  DocumentList documentList;
  Record indexSectorImage{};
  std::array<uint8_t, kDirectoryUnitSize> directoryUnit{};

  // Conversion and screens.
  ConversionState conversion;
  FormatSettings formatSettings;
  FormatLimits formatLimits;
  ChosenDocument chosen;

  uint8_t* TextBuffer() { return textBuffer.get(); }
};

}  // namespace rovak
