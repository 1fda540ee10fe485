// Whole runs that write a document, from the first key to the last sector,
// over in-memory disks and image files, each checked sector by sector.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "docdisk/layout.h"
#include "driver/program.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "image/codecs.h"
#include "image/image_device.h"
#include "image/image_file.h"
#include "host/ending_line.h"
#include "host/rovak_main.h"
#include "support/document_check.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Address;
using Addresses = std::set<Address>;
constexpr char CR = 0x0D;

const std::string kNewDocument = {'b', CR, CR, 'x'};  // drive, the new-document row, the form, the last key
std::string Overwrite(int row) { return {'b', char('0' + row), CR, 'Y', CR, 'x'}; }

const std::string kShortText = "本日は晴天なり。\r\nABC\r\n";  // one text unit
std::string Wide(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "あ";
  return s;
}

// A run of the program over one disk image in drive B.
struct Writing {
  Writing(const DiskImage& disk, const std::string& utf8Text, std::string keys, SectorDevice* unit = nullptr)
      : console(std::move(keys)), before(disk), device(disk) {
    run.units[0] = unit ? unit : &device;
    file = dir.Write("text.txt", Sjis(utf8Text));
  }
  int Run() {
    try {
      return RunProgram(run, {file}, report);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }
  const DiskImage& after() const { return device.image(); }

  test::TempDir dir;
  std::string file;
  test::ScriptedConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  DiskImage before;
  ImageDevice device;
  rovak::Run run{console, clock};
  RunReport report;
};

// What a document write may touch: the volume record, the map, the index
// slot, and on the document's cylinders the directory unit (two sectors), the
// I unit and the text units 3 to lastUnit.
Addresses DocumentSectors(const std::vector<int>& cylinders, int lastUnit, int slot) {
  lw::SectorPlace at = lw::IndexSlotPlace(slot);
  Addresses out = {{1, 0, 1}, {1, 0, 2}, {1, at.head, at.sector}, {cylinders[0], 0, 1}, {cylinders[0], 0, 2}};
  for (int u = 2; u <= lastUnit; ++u)
    for (Address a : test::UnitSectors(cylinders[lw::UnitListEntry(u)], lw::UnitPosition(u))) out.insert(a);
  return out;
}

// The disk holds the document as the tables describe it, and every sector
// outside `touched` is byte-identical to before.
void ExpectDocument(const DiskImage& before, const DiskImage& after, const std::vector<int>& cylinders,
                    int lastUnit, int slot, const Addresses& written) {
  Addresses touched = DocumentSectors(cylinders, lastUnit, slot);
  EXPECT_EQ(written, touched);
  for (const Address& a : test::DifferingSectors(before, after))
    EXPECT_TRUE(touched.count(a)) << "changed: " << test::ToString(a);

  Record r = test::IndexRecordView(after, slot);
  EXPECT_EQ(r[lw::entry::kIndexNumber], slot);
  EXPECT_EQ(lw::KindOf(r), DocumentKind::Standard);
  std::vector<uint8_t> field(r.begin() + 0xE0, r.end()), want(32, 0);
  std::copy(cylinders.begin(), cylinders.end(), want.begin());
  EXPECT_EQ(field, want);

  EXPECT_EQ(test::ExpectDirectoryUnit(after, slot), lastUnit);
  auto directory = test::UnitView(after, cylinders[0], 1);
  for (int u = 3; u <= lastUnit; ++u) {
    auto unit = test::UnitView(after, cylinders[lw::UnitListEntry(u)], lw::UnitPosition(u));
    ASSERT_EQ(unit[0], 0x54) << u;
    EXPECT_EQ(unit[1], u - 1);
    EXPECT_EQ(unit[2], u == lastUnit ? 0 : u + 1);
    EXPECT_EQ(directory[4 * u - 3], u);
  }
  for (size_t i = 0; i < cylinders.size(); ++i) {
    uint16_t word = 0;
    for (int u = 1; u <= lastUnit; ++u)
      if (lw::UnitListEntry(u) == int(i)) word |= lw::UnitBit(u);
    EXPECT_EQ(test::MapWord(after, cylinders[i]), word) << cylinders[i];
  }
}

TEST(Writing, ANewDocumentOnABlankDisk) {
  Writing w(test::LanwordImage(), kShortText, kNewDocument);
  ASSERT_EQ(w.Run(), kExitWritten);
  ExpectDocument(w.before, w.after(), {2}, 3, 1, test::WrittenSectors(w.after()));
  EXPECT_EQ(test::DocumentCount(w.after()), 1);
  EXPECT_EQ(test::RecordView(w.after(), 1, 0, 1)[0x1A], 1);
  EXPECT_EQ(w.console.screen().Text(19, 6, 22), Sjis("書き込みシリンダ＞") + "   2");
  EXPECT_EQ(w.console.table(), DefaultFunctionKeys());
}

TEST(Writing, ALongNewDocumentTakesTheFreeCylindersInOrder) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {3}}};
  Writing w(test::LanwordImage(disk), Wide(5500), kNewDocument);
  ASSERT_EQ(w.Run(), kExitWritten);
  ExpectDocument(w.before, w.after(), {2, 4}, 14, 2, test::WrittenSectors(w.after()));
  EXPECT_EQ(test::DocumentCount(w.after()), 2);
  EXPECT_EQ(w.console.screen().Text(19, 26, 8), " 2   4  ");
}

// Standard document in slot 1 on cylinder 7; the document to overwrite, of
// each kind, in slot 2 on cylinders 5, 6 and 8 (30 units, the title unit of
// the free kinds in the second cylinder). A free-7 record holds 7 at 0xE0,
// where its list does not start: cylinder 7 must stay untouched.
test::FixtureDisk KindsDisk(DocumentKind kind, bool noFree = false) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {7}},
                    {.slot = 2, .kind = kind, .cylinders = {5, 6, 8}, .units = 30, .titleUnit = 14}};
  disk.noFreeCylinder = noFree;
  return disk;
}

TEST(Writing, AnOverwriteOfEachKindReusesItsOwnCylinders) {
  for (DocumentKind kind : {DocumentKind::Standard, DocumentKind::Free, DocumentKind::Free7}) {
    SCOPED_TRACE(int(kind));
    Writing w(test::LanwordImage(KindsDisk(kind)), kShortText, Overwrite(2));
    ASSERT_EQ(w.Run(), kExitWritten);
    ExpectDocument(w.before, w.after(), {5}, 3, 2, test::WrittenSectors(w.after()));
    EXPECT_EQ(test::MapWord(w.after(), 6), 0);  // owned cylinders the text does not need are free
    EXPECT_EQ(test::MapWord(w.after(), 8), 0);
    EXPECT_EQ(test::MapWord(w.after(), 7), 0x1C00);
    EXPECT_EQ(test::DocumentCount(w.after()), 2);
    Record r = test::IndexRecordView(w.after(), 2);
    EXPECT_EQ(r[lw::entry::kNotInterpreted], 0x5A);
    EXPECT_EQ(r[lw::entry::kFreeMark], 0x20);
    EXPECT_EQ(r[lw::entry::kFree7Mark], 0x20);
    EXPECT_EQ(r[lw::entry::kTitleUnit], 0);
  }
}

TEST(Writing, AnOverwriteOnADiskWithoutAFreeCylinder) {
  Writing w(test::LanwordImage(KindsDisk(DocumentKind::Free, true)), Wide(5500), Overwrite(2));
  ASSERT_EQ(w.Run(), kExitWritten);
  ExpectDocument(w.before, w.after(), {5, 6}, 14, 2, test::WrittenSectors(w.after()));
  EXPECT_EQ(test::MapWord(w.after(), 8), 0);
  EXPECT_EQ(test::DocumentCount(w.after()), 2);
}

TEST(Writing, ATextThatDoesNotFitIsWrittenAsFarAsItFits) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {5}}};
  disk.noFreeCylinder = true;
  // The second text fills units 3 to 13 exactly: the empty unit that must
  // follow an exact fill has no room, so it too is not whole.
  for (const std::string& text : {Wide(5500), std::string(2799, '\n')}) {
    SCOPED_TRACE(text.size());
    Writing w(test::LanwordImage(disk), text, Overwrite(1));
    ASSERT_EQ(w.Run(), kExitWritten);
    ExpectDocument(w.before, w.after(), {5}, 13, 1, test::WrittenSectors(w.after()));
    EXPECT_EQ(w.console.screen().Row(19), Sjis("ＦＤに空きがなく全文を出力できませんでした・・・"));
    EXPECT_EQ(test::DocumentCount(w.after()), 1);
    EXPECT_EQ(w.console.table(), DefaultFunctionKeys());
  }
}

TEST(Writing, ANewDocumentWithoutAFreeCylinderWritesNothing) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {5}}};
  disk.noFreeCylinder = true;
  Writing w(test::LanwordImage(disk), kShortText, kNewDocument);
  EXPECT_EQ(w.Run(), kExitFailed);
  EXPECT_EQ(w.console.screen().Row(20), Sjis("ＦＤに空き領域がありません！！"));
  EXPECT_EQ(w.console.screen().Row(22), Sjis("中断しました。・・・・・"));
  EXPECT_TRUE(test::WrittenSectors(w.after()).empty());
}

// The disk without the sector of index slot `slot`, as a dump of a real
// floppy has a sector that would not read.
DiskImage WithoutIndexSector(DiskImage image, int slot) {
  const lw::SectorPlace at = lw::IndexSlotPlace(slot);
  auto& sectors = FindTrack(image, lw::kSystemCylinder, at.head)->sectors;
  sectors.erase(std::find_if(sectors.begin(), sectors.end(), [&](const ImageSector& s) { return s.r == at.sector; }));
  return image;
}

TEST(Writing, AnIndexSectorThatDoesNotReadIsLeftOutOfTheGuard) {
  // Slot 10 does not read; the selection never reads that far, the guard does.
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {3}}};
  for (const std::string& keys : {kNewDocument, Overwrite(1)}) {
    SCOPED_TRACE(keys.size());
    Writing w(WithoutIndexSector(test::LanwordImage(disk), 10), kShortText, keys);
    ASSERT_EQ(w.Run(), kExitWritten);
    EXPECT_EQ(w.report.end, RunReport::End::Written);
    EXPECT_EQ(w.report.unreadSlots, std::vector<int>{10});
    const std::string line = EndingLine(w.report, "memo.txt", {}, false);
    EXPECT_NE(line.find(" page; index slot 10 did not read, and the map alone kept its document's cylinders"),
              std::string::npos)
        << line;
  }
}

TEST(Writing, TheAbortForNoFreeSpaceShowsTheMapsReadNotTheGuards) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {5}}};
  disk.noFreeCylinder = true;
  Writing w(test::LanwordImage(disk), kShortText, kNewDocument);
  EXPECT_EQ(w.Run(), kExitFailed);
  const lw::SectorPlace map = lw::kCylinderMapPlace;
  EXPECT_EQ(w.console.screen().Row(21).substr(0, 60),
            DriveStatusLine({0, lw::kSystemCylinder, map.head, map.sector, 0}).substr(0, 59));
}

TEST(Writing, ACraftedOldRecordCannotSendTheDocumentOntoOtherCylinders) {
  // The record lists the system cylinder, cylinder 75, one beyond the disk
  // and its own cylinder twice; byte 0x00 names slot 9, which holds another document.
  test::FixtureDisk disk;
  disk.documents = {{.slot = 3, .cylinders = {6}, .indexByte = 9, .listedCylinders = {1, 75, 200, 6, 6}},
                    {.slot = 9, .cylinders = {7}}};
  disk.noFreeCylinder = true;
  DiskImage image = test::LanwordImage(disk);
  Writing w(image, Wide(5500), Overwrite(1));
  ASSERT_EQ(w.Run(), kExitWritten);
  // Only cylinder 6 is the document's; slot 3 gets the record.
  Addresses written = test::WrittenSectors(w.after());
  EXPECT_EQ(written, DocumentSectors({6}, 13, 3));
  EXPECT_EQ(test::ExpectDirectoryUnit(w.after(), 3), 13);
  EXPECT_EQ(test::IndexRecordView(w.after(), 9), test::IndexRecordView(w.before, 9));
  EXPECT_EQ(test::MapWord(w.after(), 1), 0x1FFF);
  EXPECT_EQ(test::MapWord(w.after(), 6), 0x1FFF);
}

TEST(Writing, NoDocumentIsWrittenOverWhateverTheMapOrAnOldRecordSays) {
  // Slot 1 holds a document on cylinder 2, slot 2 one on cylinder 3. The map
  // sector comes back zeroed, or slot 2's record also lists cylinder 2.
  const test::FixtureDocument first{.slot = 1, .cylinders = {2}};
  const test::FixtureDocument zeroedMapSecond{.slot = 2, .cylinders = {3}};
  const test::FixtureDocument listsTheFirstsCylinder{.slot = 2, .cylinders = {3}, .listedCylinders = {3, 2}};
  struct Case {
    const char* what;
    test::FixtureDisk disk;
    std::string keys;
    std::vector<int> cylinders;  // where the text goes
    int slot;
  } cases[] = {
      {"zeroed map, a new document", {.documents = {first, zeroedMapSecond}, .zeroedMap = true}, kNewDocument, {4, 5}, 3},
      {"zeroed map, an overwrite", {.documents = {first, zeroedMapSecond}, .zeroedMap = true}, Overwrite(2), {3, 4}, 2},
      {"a record lists another's cylinder, a new document", {.documents = {first, listsTheFirstsCylinder}},
       kNewDocument, {4, 5}, 3},
      {"a record lists another's cylinder, an overwrite", {.documents = {first, listsTheFirstsCylinder}},
       Overwrite(2), {3, 4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writing w(test::LanwordImage(c.disk), Wide(5500), c.keys);
    ASSERT_EQ(w.Run(), kExitWritten);
    ExpectDocument(w.before, w.after(), c.cylinders, 14, c.slot, test::WrittenSectors(w.after()));
    for (const test::FixtureDocument& d : c.disk.documents) {
      if (d.slot == c.slot) continue;
      for (const Address& a : test::HeldSectors(d))
        EXPECT_EQ(test::SectorView(w.after(), a.cylinder, a.head, a.sector),
                  test::SectorView(w.before, a.cylinder, a.head, a.sector))
            << test::ToString(a);
    }
  }
}

TEST(Writing, WhenTheIndexListsEveryCylinderNothingIsWritten) {
  // A zeroed map, and records in slots 1 to 3 that list cylinders 2 to 74
  // between them. Slot 4 lists only cylinder 66, which slot 3 lists too.
  test::FixtureDisk disk{.zeroedMap = true};
  for (int slot = 1, c = 2; c <= 74; ++slot) {
    test::FixtureDocument d{.slot = slot, .cylinders = {c}};
    for (int i = 0; i < 32 && c <= 74; ++i) d.listedCylinders.push_back(c++);
    disk.documents.push_back(d);
  }
  disk.documents.push_back({.slot = 4, .cylinders = {66}});
  for (const std::string& keys : {kNewDocument, Overwrite(4)}) {
    Writing w(test::LanwordImage(disk), kShortText, keys);
    EXPECT_EQ(w.Run(), kExitFailed);
    EXPECT_EQ(w.console.screen().Row(20), Sjis("ＦＤに空き領域がありません！！"));
    EXPECT_TRUE(test::WrittenSectors(w.after()).empty());
  }
}

// Until the index record, the last write, the index shows the slot as it
// was; the text goes down before any table that refers to it.
TEST(Writing, ANewDocumentWritesItsSectorsInOrder) {
  ImageDevice disk(test::LanwordImage());
  test::TransferLog log(disk);
  Writing w(disk.image(), kShortText, kNewDocument, &log);
  ASSERT_EQ(w.Run(), kExitWritten);
  const std::vector<Address> order = {
      {2, 0, 9}, {2, 0, 10}, {2, 0, 11}, {2, 0, 12},  // text unit 3
      {1, 0, 2},                                      // the cylinder map
      {2, 0, 1}, {2, 0, 2},                           // the directory unit
      {1, 0, 1},                                      // the volume record, count raised
      {2, 0, 5}, {2, 0, 6}, {2, 0, 7}, {2, 0, 8},     // the I unit
      {1, 0, 5},                                      // the index record of slot 1
  };
  EXPECT_EQ(log.Writes(), order);
}

TEST(Writing, AnOverwriteWritesItsSectorsInOrder) {
  // The document of slot 2 on cylinders 5, 6 and 8 becomes units 3 to 14 on 5 and 6.
  ImageDevice disk(test::LanwordImage(KindsDisk(DocumentKind::Standard)));
  test::TransferLog log(disk);
  Writing w(disk.image(), Wide(5500), Overwrite(2), &log);
  ASSERT_EQ(w.Run(), kExitWritten);
  const std::vector<Address> order = {
      {1, 0, 1},                                          // the volume record, count lowered
      {1, 0, 2},                                          // the map, the old cylinders free
      {5, 0, 9}, {5, 0, 10}, {5, 0, 11}, {5, 0, 12},      // unit 3
      {5, 0, 13}, {5, 0, 14}, {5, 0, 15}, {5, 0, 16},     // unit 4
      {5, 0, 17}, {5, 0, 18}, {5, 0, 19}, {5, 0, 20},     // unit 5
      {5, 0, 21}, {5, 0, 22}, {5, 0, 23}, {5, 0, 24},     // unit 6
      {5, 0, 25}, {5, 0, 26}, {5, 1, 1}, {5, 1, 2},       // unit 7, across the heads
      {5, 1, 3}, {5, 1, 4}, {5, 1, 5}, {5, 1, 6},         // unit 8
      {5, 1, 7}, {5, 1, 8}, {5, 1, 9}, {5, 1, 10},        // unit 9
      {5, 1, 11}, {5, 1, 12}, {5, 1, 13}, {5, 1, 14},     // unit 10
      {5, 1, 15}, {5, 1, 16}, {5, 1, 17}, {5, 1, 18},     // unit 11
      {5, 1, 19}, {5, 1, 20}, {5, 1, 21}, {5, 1, 22},     // unit 12
      {5, 1, 23}, {5, 1, 24}, {5, 1, 25}, {5, 1, 26},     // unit 13
      {6, 0, 1}, {6, 0, 2}, {6, 0, 3}, {6, 0, 4},         // unit 14, on the second cylinder
      {1, 0, 2},                                          // the map
      {5, 0, 1}, {5, 0, 2},                               // the directory unit
      {1, 0, 1},                                          // the volume record, count raised
      {5, 0, 5}, {5, 0, 6}, {5, 0, 7}, {5, 0, 8},         // the I unit
      {1, 0, 6},                                          // the index record of slot 2
  };
  EXPECT_EQ(log.Writes(), order);
}

// The disk bytes of one record, as stored.
std::vector<uint8_t> DiskBytes(const DiskImage& image, int cylinder, int head, int first, int count) {
  std::vector<uint8_t> out;
  for (int s = first; s < first + count; ++s)
    for (const ImageSector& sector : FindTrack(image, cylinder, head)->sectors)
      if (sector.r == s) out.insert(out.end(), sector.data.begin(), sector.data.end());
  return out;
}

std::vector<uint8_t> Then(std::vector<uint8_t> bytes, size_t size, std::vector<uint8_t> pair) {
  while (bytes.size() < size) bytes.insert(bytes.end(), pair.begin(), pair.end());
  return bytes;
}

TEST(Writing, WhatReachesTheDiskIsTheByteCodeOfEachUnit) {
  // Half-width a; full-width あ (JIS 0x2422) behind a half blank; half-width
  // katakana ｶ; a tab; 勝 (JIS 0x3E21, row 0x3E); a line feed.
  Writing w(test::LanwordImage(), "aあｶ\t勝\r\n", kNewDocument);
  ASSERT_EQ(w.Run(), kExitWritten);
  // Each byte as the disk holds it, from the text view through the byte code:
  // 0x54 E3, 0x12 12, 0x67 66, 0x74 80, 0x68 67, 0x61 57, 0x6A 69, 0x21 4F,
  // 0x63 62, 0x22 7F, 0x69 68, 0x36 F6, 0x7E A1, 0x3E 6E, 0x20 40.
  const std::vector<uint8_t> text = Then({0xE3, 0x02, 0x00, 0x12, 0x00, 0x00,
                                          0x66, 0x80,   // line start
                                          0x67, 0x57,   // a
                                          0x69, 0x4F,   // half blank
                                          0x62, 0x7F,   // あ
                                          0x68, 0xF6,   // ｶ
                                          0x69, 0x4F,   // the tab, a half blank
                                          0xA1, 0x4F,   // 勝
                                          0x66, 0x6E,   // line end
                                          0x66, 0x80},  // line start
                                         1024, {0x40});
  EXPECT_EQ(DiskBytes(w.after(), 2, 0, 9, 4), text);
  // 0x43 C3, 0x06 2E, 0x80 20; the entry of unit 3 counts one line.
  const std::vector<uint8_t> directory =
      Then({0xC3, 0x00, 0x00, 0x2E, 0x00, 0x00, 0x20, 0x02, 0x20, 0x03, 0x02, 0x01}, 512, {0x40});
  EXPECT_EQ(DiskBytes(w.after(), 2, 0, 1, 2), directory);
  // 0x49 C9, 0xFA FA, 0x03 03; the ideographic space 0x60 0x21 as 79 4F.
  const std::vector<uint8_t> iUnit = Then({0xC9, 0x00, 0x00, 0xFA, 0x03, 0x00}, 1024, {0x79, 0x4F});
  EXPECT_EQ(DiskBytes(w.after(), 2, 0, 5, 4), iUnit);
}

TEST(Writing, ADiskErrorAtAnyTransferOfAnOverwriteEndsThroughTheErrorReport) {
  const DiskImage disk = test::LanwordImage(KindsDisk(DocumentKind::Free));
  const std::string text = Wide(5500);
  ImageDevice clean(disk);
  test::TransferLog log(clean);
  Writing probe(disk, text, Overwrite(2), &log);
  ASSERT_EQ(probe.Run(), kExitWritten);
  const Addresses allowed = test::WrittenSectors(clean.image());
  ASSERT_GT(log.at.size(), 40u);

  size_t guardReads = 0;
  for (size_t k = 1; k <= log.at.size(); ++k) {
    SCOPED_TRACE(k);
    ImageDevice inner(disk);
    FaultyDevice faulty(inner, int(k), status::kDeviceFault);
    Writing w(disk, text, Overwrite(2), &faulty);
    const SectorAddress& a = log.at[k - 1];
    if (w.Run() == kExitWritten) {
      // A read of the writer's guard: its slot is left out and said.
      ASSERT_EQ(w.report.unreadSlots.size(), 1u);
      const lw::SectorPlace at = lw::IndexSlotPlace(w.report.unreadSlots[0]);
      EXPECT_EQ(a.cylinder, lw::kSystemCylinder);
      EXPECT_EQ(a.head, at.head);
      EXPECT_EQ(a.sector, at.sector);
      ++guardReads;
      continue;
    }
    const test::Screen& s = w.console.screen();
    char line[80];
    std::snprintf(line, sizeof line, " FDno: 0  Cilinder: %02d   Head: %d   Sector: %02d  Status: 4000", a.cylinder,
                  a.head, a.sector);
    EXPECT_EQ(s.Row(19), line);
    EXPECT_EQ(s.Row(20), Sjis("デバイスが異常です。"));
    EXPECT_EQ(s.Row(21), Sjis("ＬＡＮＷＯＲＤ の正しい FD が入っていますか？"));
    EXPECT_EQ(w.console.table(), DefaultFunctionKeys());
    // A run that ends early never writes anything the whole run would not.
    for (const Address& written : test::WrittenSectors(inner.image()))
      EXPECT_TRUE(allowed.count(written)) << test::ToString(written);
  }
  EXPECT_EQ(guardReads, size_t{lw::kIndexSlots});
}

TEST(Writing, AnImageFileStaysAsItWasAfterADiskErrorAtAnyTransfer) {
  test::TempDir dir;
  const DiskImage disk = test::LanwordImage(KindsDisk(DocumentKind::Standard));
  const std::string path = test::WriteRawImage(dir, "disk.img", disk);
  const std::vector<uint8_t> original = test::ReadFile(path);
  int transfers;
  {
    ImageDevice clean(disk);
    FaultyDevice counter(clean, 0, 0);
    Writing probe(disk, kShortText, Overwrite(2), &counter);
    ASSERT_EQ(probe.Run(), kExitWritten);
    transfers = counter.transfers();
  }
  for (int k = 1; k <= transfers; ++k) {
    auto file = ImageFile::Open(path);
    FaultyDevice faulty(file->device(), k, status::kNotReady);
    Writing w(disk, kShortText, Overwrite(2), &faulty);
    int status = w.Run();
    if (status == kExitWritten && !w.report.unreadSlots.empty()) continue;  // a read of the guard, left out
    EXPECT_EQ(status, kExitFailed) << k;
    if (status != kExitFailed) file->Commit();  // what the command does after a run
    file.reset();
    ASSERT_EQ(test::ReadFile(path), original) << k;
  }
}

// The rovak command over a raw image file: keys from a file, the image written back after the run.
int Rovak(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& keys) {
  int in = ::open(dir.Write("keys", keys).c_str(), O_RDONLY);
  int out = ::open(dir.Path("screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int status = RovakMain(args, in, out, out);
  ::close(in);
  ::close(out);
  return status;
}

TEST(Writing, TheCommandWritesTheDocumentIntoARawImageFile) {
  test::TempDir dir;
  const DiskImage disk = test::LanwordImage(KindsDisk(DocumentKind::Free7));
  const std::string image = test::WriteRawImage(dir, "disk.img", disk);
  const std::string text = dir.Write("memo.txt", Sjis(Wide(5500)));
  ASSERT_EQ(Rovak(dir, {"--drive", "B=" + image, text}, Overwrite(2)), kExitWritten);
  DiskImage after = test::ReadRawImage(image);
  Addresses changed = test::DifferingSectors(disk, after);
  ExpectDocument(disk, after, {5, 6}, 14, 2, DocumentSectors({5, 6}, 14, 2));
  EXPECT_TRUE(changed.count({1, 0, 6}));

  // A new document on the same file.
  ASSERT_EQ(Rovak(dir, {"--drive", "B=" + image, text}, kNewDocument), kExitWritten);
  DiskImage third = test::ReadRawImage(image);
  ExpectDocument(after, third, {2, 3}, 14, 3, DocumentSectors({2, 3}, 14, 3));
  EXPECT_EQ(test::DocumentCount(third), 3);
}

TEST(Writing, CtrlCAtTheLastConfirmationLeavesTheImageFileAsItWas) {
  test::TempDir dir;
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(KindsDisk(DocumentKind::Standard)));
  const std::vector<uint8_t> original = test::ReadFile(image);
  const std::string text = dir.Write("memo.txt", Sjis(kShortText));
  EXPECT_EQ(Rovak(dir, {"--drive", "B=" + image, text}, {'b', CR, CR, 0x03}), kExitFailed);
  EXPECT_EQ(test::ReadFile(image), original);
}

TEST(Writing, TheCommandLeavesTheImageFileAsItWasAfterADiskError) {
  // A D88 image whose cylinder 5 lacks head 0 sector 9: the overwrite has
  // released the old document and fails at the first text unit.
  test::TempDir dir;
  test::FixtureDisk fixture;
  fixture.documents = {{.slot = 1, .cylinders = {5}}};
  fixture.noFreeCylinder = true;
  DiskImage disk = test::LanwordImage(fixture);
  auto& sectors = FindTrack(disk, 5, 0)->sectors;
  sectors.erase(sectors.begin() + 8);
  const std::string image = dir.Write("disk.d88", FileOf(*CodecByName("d88"), disk));
  const std::vector<uint8_t> original = test::ReadFile(image);
  const std::string text = dir.Write("memo.txt", Sjis(kShortText));
  EXPECT_EQ(Rovak(dir, {"--drive", "B=" + image, text}, Overwrite(1)), kExitFailed);
  EXPECT_EQ(test::ReadFile(image), original);
  std::vector<uint8_t> screen = test::ReadFile(dir.Path("screen"));
  std::string shown(screen.begin(), screen.end());
  EXPECT_NE(shown.find("Cilinder: 05   Head: 0   Sector: 09  Status: C000"), std::string::npos);
}

}  // namespace
}  // namespace rovak
