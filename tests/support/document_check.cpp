/*
 * Follows a document's chain of text units from unit 3 and then holds its directory unit against
 * that chain. The chain comes first, since the number of its last unit fixes the directory's
 * length field, its entries and where its fill begins.
 */
#include "support/document_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/lanword_fixture.h"

namespace rovak::test {

int ExpectDirectoryUnit(const DiskImage& image, int slot) {
  constexpr int kUnitsPerCylinder = 13, kDirectoryBytes = 512, kCylinderField = 0xE0;
  const Record record = IndexRecordView(image, slot);
  std::vector<int> cylinders;
  // The list ends at the first 0 byte or at the record's end, whichever comes first.
  for (int at = kCylinderField; at < int(record.size()) && record[at] != 0; ++at) cylinders.push_back(record[at]);
  if (cylinders.empty()) {
    ADD_FAILURE() << "slot " << slot << " lists no cylinder";
    return 0;
  }

  // The chain of text units, followed through their headers.
  int last = 0;
  for (int u = 3; last == 0; ++u) {
    // Unit 14 gives entry 13 / 13 = 1 and position 1, the start of the second cylinder listed.
    const size_t entry = size_t(u - 1) / kUnitsPerCylinder;
    if (entry >= cylinders.size() || u > 128) {
      ADD_FAILURE() << "the chain of text units runs past unit " << u - 1;
      return 0;
    }
    const std::vector<uint8_t> unit = UnitView(image, cylinders[entry], (u - 1) % kUnitsPerCylinder + 1);
    if (unit[0] != 0x54 || unit[1] != u - 1 || (unit[2] != 0 && unit[2] != u + 1)) {
      ADD_FAILURE() << "unit " << u << " is no text unit of the chain";
      return 0;
    }
    if (unit[2] == 0) last = u;
  }

  const std::vector<uint8_t> directory = UnitView(image, cylinders[0], 1);
  // Counts from byte 6 to the end of the last entry: with last = 5 it is 14, for bytes 6 to 19.
  const int length = 4 * last - 6;
  const std::vector<uint8_t> header(directory.begin(), directory.begin() + 8);
  EXPECT_EQ(header, (std::vector<uint8_t>{0x43, 0, 0, uint8_t(length), uint8_t(length >> 8), 0, 0x80, 0x02}))
      << "directory unit of slot " << slot;
  for (int u = 3; u <= last; ++u) {
    // Entries are four bytes apart, but only the first three are compared.
    const std::vector<uint8_t> entry(directory.begin() + 4 * u - 4, directory.begin() + 4 * u - 1);
    EXPECT_EQ(entry, (std::vector<uint8_t>{0x80, uint8_t(u), 0x02})) << "entry of unit " << u;
  }
  for (int at = 4 * last; at < kDirectoryBytes; ++at)
    if (directory[at] != 0x20) {
      ADD_FAILURE() << "directory unit of slot " << slot << ": byte " << at << " behind the last entry is "
                    << int(directory[at]) << ", not 0x20";
      break;
    }
  return last;
}

}  // namespace rovak::test
