/*
 * Checks how the volume record and the index are read into the document list, and what the screen
 * shows meanwhile. The volume record is read first, because its document count tells the index
 * reader when it may stop. Row 0 of the list stands for a new document and takes the first free
 * slot; existing documents follow from row 1. IndexRun puts a counting device between the run and
 * the disk, so the tests can prove how many sectors a read costs as well as what it yields.
 */
#include "docdisk/volume_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "docdisk/layout.h"
#include "screens/selection.h"
#include "base/charset.h"
#include "support/lanword_fixture.h"

namespace rovak {
namespace {

using test::FixtureDocument;

// Expects text of an even byte length: blanks are added two bytes at a time, so an odd length
// would end one byte past the size asked for. Longer text is returned uncut.
std::string Padded(const std::string& utf8, size_t bytes) {
  std::string s = Sjis(utf8);
  while (s.size() < bytes) s += Sjis("　");
  return s;
}

// A run whose device counts the sectors read.
struct IndexRun {
  explicit IndexRun(const test::FixtureDisk& disk) : d(test::LanwordImage(disk)), counter(d.device, 0, 0) {
    // Both pointers have to name the counter, or some reads would go uncounted. They point into
    // this object, so an IndexRun must stay where it was built.
    d.run.units[0] = &counter;
    d.run.disk.device = &counter;
  }
  // Costs one transfer for the volume record before the first index slot is read; the tests count
  // it as the 1 in their sums.
  void Read() {
    ShowVolumeInfo(d.run, ReadVolumeInfo(d.run.disk));
    ReadIndexShowingProgress(d.run);
  }
  // Counts full stops in the whole output, which works as long as nothing but the progress line
  // prints one.
  int dots() const {
    const std::string& out = d.console.output();
    return static_cast<int>(std::count(out.begin(), out.end(), '.'));
  }
  test::DiskRun d;
  FaultyDevice counter;  // never fails; counts transfers
};

TEST(ReadVolumeInfo, ShowsTheNameAndCountAndKeepsTheRecord) {
  test::DiskRun d(test::LanwordImage({.volumeName = "AB", .documentCount = 7}));
  ShowVolumeInfo(d.run, ReadVolumeInfo(d.run.disk));
  EXPECT_EQ(d.console.screen().Row(4), Sjis("ﾎﾞﾘｭｰﾑ名  ：   AB"));
  EXPECT_EQ(d.console.screen().Row(6), Sjis("文 書 数  ：  7"));
  EXPECT_EQ(d.run.disk.volumeRecord, test::RecordView(d.device.image(), 1, 0, 1));
  EXPECT_EQ(d.run.disk.drive.cylinder, 1);
  EXPECT_EQ(d.run.disk.drive.view, d.run.disk.drive.workBlock.data());
}

// The name holds an escape character that would open a terminal command; it must be shown as a
// question mark.
TEST(ReadVolumeInfo, AVolumeNameCannotReachTheTerminalAsControlCharacters) {
  test::DiskRun d(test::LanwordImage({.volumeName = "\x1b]0;"}));
  ShowVolumeInfo(d.run, ReadVolumeInfo(d.run.disk));
  EXPECT_EQ(d.console.output().find("\x1b]"), std::string::npos);
  EXPECT_EQ(d.console.screen().Row(4), Sjis("ﾎﾞﾘｭｰﾑ名  ： ?]0;"));
}

// Reading ends when both conditions hold. With slots 1 and 3 used and a count of 2, slot 2
// supplies the free slot and slot 3 the second document, so three reads do. With a count of 1 and
// slots 1, 2 and 4 used, the count is met at once, but the search for a free slot goes on through
// slot 2, which is listed, and ends at slot 3.
TEST(ReadIndex, StopsOnceItHasMetTheCountedDocumentsAndAFreeSlot) {
  auto docs = [](std::vector<int> slots) {
    std::vector<FixtureDocument> out;
    for (int s : slots) out.push_back({.slot = s, .cylinders = {s + 1}});
    return out;
  };
  std::vector<int> all45;
  for (int s = 1; s <= 45; ++s) all45.push_back(s);
  struct Case {
    std::vector<int> slots;
    int count;  // in the volume record
    int reads, freeSlot;
    std::vector<int> listed;
  } cases[] = {
      {{}, 0, 1, 1, {}},
      {{1, 3}, 2, 3, 2, {1, 3}},
      {{2, 3}, 2, 3, 1, {2, 3}},
      {all45, 45, 46, 46, all45},
      {{1, 2, 4}, 1, 3, 3, {1, 2}},  // the count is too low: slot 4 is not listed
      {{1, 2}, 5, 48, 3, {1, 2}},    // the count is too high: every slot is read
  };
  for (const Case& c : cases) {
    IndexRun r({.documents = docs(c.slots), .documentCount = c.count});
    r.Read();
    SCOPED_TRACE(c.slots.size());
    EXPECT_EQ(r.counter.transfers(), 1 + c.reads);
    EXPECT_EQ(r.dots(), c.reads);
    const DocumentList& list = r.d.run.disk.documentList;
    EXPECT_EQ(list.row[0].slot, c.freeSlot);
    lw::SectorPlace at = lw::IndexSlotPlace(c.freeSlot);
    EXPECT_EQ(list.row[0].head, at.head);
    EXPECT_EQ(list.row[0].sector, at.sector);
    ASSERT_EQ(list.count, int(c.listed.size()));
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.row[i + 1].slot, c.listed[i]);
  }
}

// The index has 48 slots, but the list ends at row 47, so the document in slot 48 is read and not
// listed. Slot 0 in row 0 means that there is no room for a new document.
TEST(ReadIndex, AFullIndexListsFortySevenDocumentsAndOffersNoSlot) {
  std::vector<FixtureDocument> docs;
  for (int s = 1; s <= 48; ++s) docs.push_back({.slot = s, .cylinders = {s + 1}});
  IndexRun r({.documents = docs});
  r.Read();
  EXPECT_EQ(r.dots(), 48);
  EXPECT_EQ(r.d.run.disk.documentList.count, 47);
  EXPECT_EQ(r.d.run.disk.documentList.row[47].slot, 47);
  EXPECT_EQ(r.d.run.disk.documentList.row[0].slot, 0);
}

TEST(ReadIndex, FillsTheNewDocumentRowAndTheProgressLine) {
  IndexRun r({.documents = {{.slot = 1}, {.slot = 2, .cylinders = {3}}}});
  r.Read();
  const DocumentRow& fresh = r.d.run.disk.documentList.row[0];
  EXPECT_STREQ(fresh.documentId, "0000000000");
  EXPECT_EQ(fresh.title, Sjis("【　新　規　文　書　】　　　　　　　　　"));
  EXPECT_EQ(fresh.paperText, Sjis("Ａ４縦"));
  EXPECT_EQ(fresh.kindText, Sjis("標準"));
  EXPECT_EQ(r.d.console.screen().Row(8), Sjis("ただいま索引を読んでいます。"));
  // One dot for each index slot read: the two documents and the free slot 3.
  EXPECT_EQ(r.d.console.screen().Row(9), "...");
  EXPECT_EQ(r.d.run.disk.drive.cylinder, 1);
  EXPECT_EQ(r.d.run.disk.drive.view, r.d.run.disk.drive.workBlock.data());
}

TEST(ReadIndex, RowsOfTheThreeKinds) {
  test::FixtureDisk disk;
  // The title units lie on the edges of the 13-unit cylinders: 13 and 26 are the last of theirs,
  // 14 is the first of the second. An error of one in the division would read from the wrong
  // cylinder.
  disk.documents = {
      {.slot = 1, .cylinders = {2}, .title = "標準の文書"},
      {.slot = 5, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14,
       .titleText = "二番目のシリンダ"},
      {.slot = 23, .kind = DocumentKind::Free7, .cylinders = {9}, .units = 4, .titleUnit = 4, .titleText = "自七"},
      {.slot = 24, .kind = DocumentKind::Free, .cylinders = {10, 11}, .units = 26, .titleUnit = 26,
       .titleText = "二十六"},
      {.slot = 25, .kind = DocumentKind::Free, .cylinders = {12}, .units = 13, .titleUnit = 13, .titleText = "十三"},
  };
  IndexRun r(disk);
  r.Read();
  const DocumentList& list = r.d.run.disk.documentList;
  ASSERT_EQ(list.count, 5);
  struct Want {
    int index;
    std::string id, title, kind;
    uint8_t head, sector;
  } want[] = {
      {1, "ABCD000001", Padded("標準の文書", 40), "標準", 0, 5},
      {5, "ABCD000005", Padded("二番目のシリンダ", 40), "自由", 0, 9},
      {23, "ABCD000023", Padded("自七", 40), "自７", 1, 1},
      {24, "ABCD000024", Padded("二十六", 40), "自由", 1, 2},
      {25, "ABCD000025", Padded("十三", 40), "自由", 1, 3},
  };
  for (int i = 0; i < 5; ++i) {
    const DocumentRow& row = list.row[i + 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(row.slot, want[i].index);
    EXPECT_EQ(row.documentId, want[i].id);
    EXPECT_EQ(row.title, want[i].title);
    EXPECT_EQ(row.paperText, Sjis("Ｂ４横"));
    EXPECT_EQ(row.kindText, Sjis(want[i].kind));
    EXPECT_EQ(row.head, want[i].head);
    EXPECT_EQ(row.sector, want[i].sector);
  }
  // 5 slots and a free one, then the title units: unit 14 (second cylinder,
  // head 0 sector 1), unit 4 (head 0 sector 13), unit 26 (second cylinder,
  // head 1 sector 23), unit 13 (head 1 sector 23).
  EXPECT_EQ(r.counter.transfers(), 1 + 25 + 4);
  // Reading a title unit prints no dot, so the dots stay at 25 while the transfers reach 30.
  EXPECT_EQ(r.dots(), 25);
}

// Unit 0 names no unit. Unit 14 would lie in a second cylinder, but that record lists just one. In
// both cases the title held in the index record is used instead.
TEST(ReadIndex, AFreeRecordThatNamesNoTitleUnitOrNoCylinderKeepsItsOwnTitle) {
  test::FixtureDisk disk;
  disk.documents = {
      {.slot = 1, .kind = DocumentKind::Free, .cylinders = {2}, .title = "零番", .titleUnit = 0},
      {.slot = 2, .kind = DocumentKind::Free7, .cylinders = {3}, .title = "空き", .titleUnit = 14},
  };
  IndexRun r(disk);
  r.Read();
  EXPECT_EQ(r.d.run.disk.documentList.row[1].title, Padded("零番", 40));
  EXPECT_EQ(r.d.run.disk.documentList.row[2].title, Padded("空き", 40));
  EXPECT_EQ(r.counter.transfers(), 1 + 3);  // no title unit was read
}

TEST(ReadIndex, ARecordNamingAnotherSlotIsListedUnderItsOwnSlot) {
  IndexRun r({.documents = {{.slot = 3, .indexByte = 7}}, .documentCount = 1});
  r.Read();
  EXPECT_EQ(r.d.run.disk.documentList.row[1].slot, 3);
  // Sector 7 is the place of slot 3 (3 + 4). Had the record's own number 7 been followed, the row
  // would name sector 11.
  EXPECT_EQ(r.d.run.disk.documentList.row[1].sector, 7);
}

// The first title is long on purpose: if the title buffer were not cleared between records, its
// characters would show up in the second row.
TEST(ReadIndex, ATitleWithoutDocumentCharactersShowsBlanksNotTheRecordBefore) {
  DiskImage image = test::LanwordImage({.documents = {{.slot = 1, .title = "前の記録の長い題名です"}, {.slot = 2}}});
  Record second = test::IndexRecordView(image, 2);
  std::fill_n(second.begin() + lw::entry::kTitle, 40, 0x20);
  // Head 0, sector 6 is the place of slot 2.
  test::PutRecord(image, 1, 0, 6, second);
  IndexRun r({});
  // Replaces the contents of the device, not the device, so the counter's reference to it stays
  // valid.
  r.d.device.image() = image;
  r.Read();
  EXPECT_EQ(r.d.run.disk.documentList.row[2].title, Padded("", 40));
}

}  // namespace
}  // namespace rovak
