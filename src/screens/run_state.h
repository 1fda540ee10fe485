// The program-wide records of one run, held together and passed by reference.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/console.h"
#include "base/format_settings.h"
#include "convert/conversion_state.h"
#include "convert/text_loader.h"
#include "docdisk/disk_session.h"
#include "floppy/sector_device.h"
#include "rules/format_rules.h"

namespace rovak {

constexpr int kDriveUnits = 4;

// What the confirmation line of an overwrite shows.
struct ChosenDocument {
  char documentId[11] = {};
  char paperText[7] = {};
  char kindText[5] = {};
  DocumentKind kind = DocumentKind::Standard;
  int row = 0;  // its row of DocumentList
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
  TextEncoding textEncoding = TextEncoding::Auto;  // how the file's text is read
  LoadedText loadedText;  // what the loader said of the text: its form, the characters lost, where it ends
  int16_t targetIndexNumber = 0;
  int16_t newDocument = 1;
  FunctionKeyTable savedFunctionKeys{};
  FunctionKeyTable programFunctionKeys{};
  bool functionKeysChanged = false;
  FormatOptions options;
  int keysAfterInputEnded = 0;  // keys read once the console's input had run out

  // Console.
  char driveLetters[17] = {};

  // The disk in the chosen drive: DriveState, the device and the disk's tables.
  DiskSession disk;

  // Conversion and screens.
  ConversionState conversion;
  FormatSettings formatSettings;
  FormatLimits formatLimits;
  ChosenDocument chosen;

  uint8_t* TextBuffer() { return textBuffer.get(); }
};

}  // namespace rovak
