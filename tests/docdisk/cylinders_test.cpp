#include "docdisk/cylinders.h"

#include <gtest/gtest.h>

#include "convert/body_writer.h"
#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "support/lanword_fixture.h"

namespace rovak {
namespace {

using Addresses = std::set<test::Address>;

// The list ends at its first 0; entries behind that are leftovers and do not count.
std::vector<int> ListOf(const Run& run) {
  std::vector<int> out;
  for (uint16_t c : run.disk.cylinderList.entry) {
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// Closes the list with a 0 but leaves ownedCylinderCount alone; the tests hand the count to
// LoadCylinderMap.
void PutOwned(Run& run, const std::vector<int>& owned) {
  for (size_t i = 0; i < owned.size(); ++i) run.disk.cylinderList.entry[i] = static_cast<uint16_t>(owned[i]);
  run.disk.cylinderList.entry[owned.size()] = 0;
}

// Result 1 means that the list came out empty, not that the map has no free cylinder: an overwrite
// that owns 10 and 11 still gets 0. A map word of 0 means free.
TEST(LoadCylinderMap, OwnedCylindersFirstThenTheFreeOnes) {
  std::map<int, uint16_t> none;
  std::vector<int> allFree;
  for (int c = 2; c <= 74; ++c) allFree.push_back(c);
  std::vector<int> many(32);  // 32 owned cylinders, every one also free in the map
  for (int i = 0; i < 32; ++i) many[i] = 40 + i;
  // 40 to 71 are owned and free at once but may be listed only once: 32 owned, then 2 to 39, then
  // 72 to 74, 73 entries in all.
  std::vector<int> manyThenRest = many;
  for (int c = 2; c < 40; ++c) manyThenRest.push_back(c);
  manyThenRest.push_back(72), manyThenRest.push_back(73), manyThenRest.push_back(74);
  struct Case {
    const char* what;
    std::vector<int> owned;
    bool noFree;
    std::map<int, uint16_t> words;
    std::vector<int> list;
    int result;
  } cases[] = {
      {"no free cylinder", {}, true, none, {}, 1},
      {"owned 10 and 11, free 3 and 20", {10, 11}, true, {{3, 0}, {20, 0}}, {10, 11, 3, 20}, 0},
      {"an overwrite without a free cylinder", {10, 11}, true, none, {10, 11}, 0},
      {"74 is offered, 75 and 76 never", {}, true, {{74, 0}, {75, 0}, {76, 0}}, {74}, 0},
      {"a map showing the system cylinder free", {}, true, {{1, 0}, {5, 0}}, {5}, 0},
      {"an owned cylinder the map shows free", {10}, true, {{10, 0}, {12, 0}}, {10, 12}, 0},
      {"a crafted cylinder list", {1, 75, 76, 200, 0x30, 0x30, 12}, true, none, {0x30, 12}, 0},
      {"a blank disk", {}, false, none, allFree, 0},
      {"32 owned cylinders, all free in the map", many, false, none, manyThenRest, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::DiskRun d(test::LanwordImage({.mapWords = c.words, .noFreeCylinder = c.noFree}));
    PutOwned(d.run, c.owned);
    EXPECT_EQ(LoadCylinderMap(d.run.disk, static_cast<uint16_t>(c.owned.size())), c.result);
    EXPECT_EQ(ListOf(d.run), c.list);
    // The closing 0 has to move up when entries are dropped: the crafted list shrinks from seven
    // entries to two, so the 0 belongs at index 2.
    EXPECT_EQ(d.run.disk.cylinderList.entry[c.list.size()], 0);
    EXPECT_LE(d.run.disk.ownedCylinderCount, c.owned.size());
    EXPECT_TRUE(test::WrittenSectors(d.device.image()).empty());
  }
}

TEST(LoadCylinderMap, DroppedOwnedEntriesLowerTheOwnedCount) {
  test::DiskRun d(test::LanwordImage({.noFreeCylinder = true}));
  PutOwned(d.run, {1, 9, 9, 200, 11});
  d.run.disk.ownedCylinderCount = 5;
  LoadCylinderMap(d.run.disk, d.run.disk.ownedCylinderCount);
  // 1 is the system cylinder, the second 9 is a repeat and 200 is out of range, so two of five
  // remain. Owned and free cylinders share one list, and a count left at 5 would take free ones
  // for owned.
  EXPECT_EQ(d.run.disk.ownedCylinderCount, 2);
  EXPECT_EQ(ListOf(d.run), (std::vector<int>{9, 11}));
}

TEST(LoadCylinderMap, ReadsEveryIndexRecordAfterTheMapAndKeepsOffWhatTheyList) {
  // A zeroed map. The count says 1, yet slot 48 holds a document too. The
  // free-7 record in slot 5 lists 9 and 10 from 0xE1 (its 0xE0 holds 7, no
  // cylinder of it). The overwritten record in slot 2 lists 4, which slot 48 lists as well.
  test::FixtureDisk disk{.documentCount = 1, .zeroedMap = true};
  disk.documents = {{.slot = 2, .cylinders = {3}, .listedCylinders = {3, 4}},
                    {.slot = 5, .kind = DocumentKind::Free7, .cylinders = {9, 10}},
                    {.slot = 48, .cylinders = {4}}};
  test::DiskRun d(test::LanwordImage(disk));
  test::TransferLog log(d.device);
  // Putting the log in the device's place records each transfer, so that the order of the reads
  // can be checked.
  d.run.disk.device = &log;
  PutOwned(d.run, {3, 4});
  // Slot 2 is the record being overwritten, so its own claim must not bar cylinder 3. Cylinder 4
  // is refused all the same, because slot 48 claims it too.
  EXPECT_EQ(LoadCylinderMap(d.run.disk, 2, {.read = true, .exceptSlot = 2}), 0);

  // One read for the map and 48 for the index slots; the excepted slot 2 is read like the others.
  ASSERT_EQ(log.at.size(), 49u);
  EXPECT_EQ(log.at[0].cylinder, 1);
  EXPECT_EQ(log.at[0].head, 0);
  EXPECT_EQ(log.at[0].sector, 2);
  for (int p = 1; p <= 48; ++p) {
    const lw::SectorPlace at = lw::IndexSlotPlace(p);
    EXPECT_EQ(log.at[p].cylinder, 1);
    EXPECT_EQ(log.at[p].head, at.head) << p;
    EXPECT_EQ(log.at[p].sector, at.sector) << p;
  }
  EXPECT_TRUE(test::WrittenSectors(d.device.image()).empty());
  EXPECT_EQ(d.run.disk.ownedCylinderCount, 1);
  std::vector<int> want = {3, 2, 5, 6, 7, 8};
  for (int c = 11; c <= 74; ++c) want.push_back(c);
  EXPECT_EQ(ListOf(d.run), want);
}

TEST(StoreCylinderMap, WritesTheWordsAndKeepsEveryOtherByte) {
  test::DiskRun d(test::LanwordImage({.mapWords = {{75, 0x1FFF}, {76, 0x0123}}}));
  Record before = test::RecordView(d.device.image(), 1, 0, 2);
  LoadCylinderMap(d.run.disk, 0);
  d.run.disk.cylinderMap.word[3] = 0x1C00;
  d.run.disk.cylinderMap.word[74] = 0x1000;
  StoreCylinderMap(d.run.disk);
  EXPECT_EQ(test::WrittenSectors(d.device.image()), (Addresses{{1, 0, 2}}));
  Record after = test::RecordView(d.device.image(), 1, 0, 2);
  for (int i = 0; i < kRecordSize; ++i) {
    // The word of cylinder c starts at byte 2 * (c - 1), high byte first: cylinder 3 gives byte 4
    // and cylinder 74 gives byte 0x92. Both low bytes are 0 before and after.
    uint8_t want = i == 4 ? 0x1C : i == 0x92 ? 0x10 : before[i];
    EXPECT_EQ(after[i], want) << i;
  }
  // Cylinders 75 and 76 are never offered, but their words share the record and must survive its
  // rewriting.
  EXPECT_EQ(test::MapWord(d.device.image(), 75), 0x1FFF);
  EXPECT_EQ(test::MapWord(d.device.image(), 76), 0x0123);
}

TEST(AdjustDocumentCount, WrapsWithinOneByteAndKeepsTheRestOfTheRecord) {
  test::DiskRun d(test::LanwordImage({.documentCount = 0}));
  Record before = test::RecordView(d.device.image(), 1, 0, 1);
  d.run.disk.volumeRecord = before;
  AdjustDocumentCount(d.run.disk, -1);
  Record low = test::RecordView(d.device.image(), 1, 0, 1);
  // 0 - 1 wraps to 255 without a borrow into the neighbouring bytes. The count stands at 0x18 and
  // 0x1A, and both must move together.
  EXPECT_EQ(low[0x18], 255);
  EXPECT_EQ(low[0x1A], 255);
  // With both counts put back, one comparison covers all the other bytes.
  low[0x18] = before[0x18], low[0x1A] = before[0x1A];
  EXPECT_EQ(low, before);
  AdjustDocumentCount(d.run.disk, +1);
  EXPECT_EQ(test::RecordView(d.device.image(), 1, 0, 1), before);
  EXPECT_EQ(test::WrittenSectors(d.device.image()), (Addresses{{1, 0, 1}}));
}

TEST(ReleaseOldDocument, LowersTheCountFreesTheOwnedCylindersAndClearsTheField) {
  test::DiskRun d(test::LanwordImage({.documents = {{.slot = 2, .cylinders = {7, 8, 9}, .units = 30}}}));
  d.run.disk.volumeRecord = test::RecordView(d.device.image(), 1, 0, 1);
  d.run.disk.indexSectorImage = test::IndexRecordView(d.device.image(), 2);
  PutOwned(d.run, {7, 8, 9});
  LoadCylinderMap(d.run.disk, 3);
  ReleaseOldDocument(d.run.disk);
  const DiskImage& image = d.device.image();
  // The index sector is not among those written: only its copy in indexSectorImage loses the
  // cylinder field, 0xE0 to 0xFF, while the record on the disk still lists 7, 8 and 9.
  EXPECT_EQ(test::WrittenSectors(image), (Addresses{{1, 0, 1}, {1, 0, 2}}));
  EXPECT_EQ(test::DocumentCount(image), 0);
  for (int c : {7, 8, 9}) EXPECT_EQ(test::MapWord(image, c), 0) << c;
  for (int i = 0xE0; i < 0x100; ++i) EXPECT_EQ(d.run.disk.indexSectorImage[i], 0) << i;
  EXPECT_EQ(d.run.disk.indexSectorImage[0], 2);
}

TEST(WriteDirectoryUnit, TheFirstTwoSectorsOfTheFirstCylinder) {
  test::DiskRun d(test::LanwordImage());
  PutOwned(d.run, {6});
  d.run.disk.directoryUnit.fill(0x20);
  d.run.conversion.linesInUnit = 4;
  RecordUnit(d.run.disk, 3, d.run.conversion.linesInUnit);
  WriteDirectoryUnit(d.run.disk);
  EXPECT_EQ(test::WrittenSectors(d.device.image()), (Addresses{{6, 0, 1}, {6, 0, 2}}));
  auto unit = test::UnitView(d.device.image(), 6, 1);
  std::vector<uint8_t> head(unit.begin(), unit.begin() + 12);
  // The entry of unit n takes bytes 4n - 4 to 4n - 1, so unit 3 fills bytes 8 to 11, with its
  // number at 9 and its 4 lines at 11.
  EXPECT_EQ(head, (std::vector<uint8_t>{0x43, 0, 0, 6, 0, 0, 0x80, 0x02, 0x80, 0x03, 0x02, 4}));
  for (int i = 12; i < 512; ++i) ASSERT_EQ(unit[i], 0x20) << i;
}

// The length is 4n - 6, low byte first, as it counts from byte 6. Unit 70 gives 274, or 0x0112,
// stored as 0x12 0x01.
TEST(RecordUnit, TheLengthCountsToTheEndOfTheLastEntry) {
  struct Case {
    int unit;
    uint8_t low, high;
  } cases[] = {{3, 6, 0}, {20, 0x4A, 0x00}, {70, 0x12, 0x01}, {128, 0xFA, 0x01}};
  for (auto c : cases) {
    test::DiskRun d(test::LanwordImage());
    d.run.disk.directoryUnit.fill(0x20);
    RecordUnit(d.run.disk, c.unit, d.run.conversion.linesInUnit);
    EXPECT_EQ(d.run.disk.directoryUnit[3], c.low) << c.unit;
    EXPECT_EQ(d.run.disk.directoryUnit[4], c.high) << c.unit;
    EXPECT_EQ(d.run.disk.directoryUnit[4 * c.unit - 3], c.unit);
  }
  // Beyond unit 128 the image has no room: nothing is entered.
  test::DiskRun d(test::LanwordImage());
  d.run.disk.directoryUnit.fill(0x20);
  // Unit 128 ends at byte 511, so an entry for 129 would start at 512, past the image.
  RecordUnit(d.run.disk, 129, d.run.conversion.linesInUnit);
  for (uint8_t b : d.run.disk.directoryUnit) ASSERT_EQ(b, 0x20);
}

TEST(WriteIUnit, FullWidthBlanksThatReadOnTheDiskAs794F) {
  test::DiskRun d(test::LanwordImage());
  PutOwned(d.run, {6});
  WriteIUnit(d.run.disk);
  const DiskImage& image = d.device.image();
  EXPECT_EQ(test::WrittenSectors(image), (Addresses{{6, 0, 5}, {6, 0, 6}, {6, 0, 7}, {6, 0, 8}}));
  auto unit = test::UnitView(image, 6, 2);
  // The length 0x03FA is 1018, the 1024 bytes of the unit less the 6 before the text.
  EXPECT_EQ(std::vector<uint8_t>(unit.begin(), unit.begin() + 8),
            (std::vector<uint8_t>{0x49, 0, 0, 0xFA, 0x03, 0, 0x60, 0x21}));
  std::vector<uint8_t> disk;
  // The raw sector bytes are joined here, because UnitView shows the text view, in which the blank
  // reads 0x60 0x21. Sector numbers start at 1, the array at 0.
  for (int s = 5; s <= 8; ++s) {
    const auto& sec = FindTrack(image, 6, 0)->sectors[s - 1];
    disk.insert(disk.end(), sec.data.begin(), sec.data.end());
  }
  EXPECT_EQ(disk[0], AsciiToEbcdic[0x49]);
  for (int i = 6; i < 1024; i += 2) {
    ASSERT_EQ(disk[i], 0x79) << i;
    ASSERT_EQ(disk[i + 1], 0x4F) << i;
  }
  // The view must point at the work block again afterwards, or the next record copy would go
  // through another buffer.
  EXPECT_EQ(d.run.disk.drive.view, d.run.disk.drive.workBlock.data());
}

}  // namespace
}  // namespace rovak
