// The selection step over LANWORD disks: the drive prompt, the disk reading,
// the starting format of an existing document and the overwrite confirmation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "driver/program.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "image/image_device.h"
#include "screens/key_trace.h"
#include "screens/selection.h"
#include "support/lanword_fixture.h"

namespace rovak {
namespace {

constexpr char ESC = 0x1B;

// Runs the selection step with scripted keys, a fixed clock and disk images in memory. The member
// order matters: run is built from console and clock, so both must be declared before it. The
// units in run are plain pointers into devices, so whoever replaces a device must set its unit
// again.
struct Bench {
  explicit Bench(std::string keys, DiskImage b = test::LanwordImage()) : console(std::move(keys)) {
    devices.push_back(std::make_unique<ImageDevice>(std::move(b)));
    run.units[0] = devices[0].get();
    run.textBuffer.reset(new uint8_t[kTextBufferSize]);
  }
  test::KeyTrace console;
  FixedClock clock = ClockAt(2000, 1, 9, 23, 5);
  std::vector<std::unique_ptr<SectorDevice>> devices;
  Run run{console, clock};
  const test::Screen& screen() const { return console.screen(); }
  // The cast is unchecked, so this may be called only while device 0 is an ImageDevice, not after
  // a test has put an EmptyDrive there.
  const DiskImage& image() const { return static_cast<ImageDevice&>(*devices[0]).image(); }

  // Runs the step; its index number, or -status when it ended the program.
  int Choose() {
    // ProgramEnd is caught here so that a test can still look at the screen and the image after
    // the program has ended.
    try {
      return ChooseDriveAndDocument(run);
    } catch (const ProgramEnd& end) {
      return -end.status;
    }
  }
  // Takes one entry more than the count, so that the 0 that closes the list is compared too. An
  // empty list therefore shows as {0}.
  std::vector<uint16_t> Owned() const {
    return {run.disk.cylinderList.entry.begin(), run.disk.cylinderList.entry.begin() + run.disk.ownedCylinderCount + 1};
  }
};

// The text goes from UTF-8 to Shift-JIS and is then recoded in place, so the result has as many
// bytes as the Shift-JIS text.
std::vector<uint8_t> DocText(const std::string& utf8) {
  std::string s = Sjis(utf8);
  std::vector<uint8_t> v(s.begin(), s.end());
  SjisToDocCode(v.data(), static_cast<int>(v.size()));
  return v;
}

TEST(DrivePrompt, OffersTheAssignedUnitsAndTakesALowerCaseLetter) {
  // The x is refused, c is taken as C, and Return without a number picks a free slot for a new
  // document.
  Bench b({'x', 'c', '\r'});
  b.devices.push_back(std::make_unique<ImageDevice>(test::LanwordImage()));
  b.devices[0] = std::make_unique<EmptyDrive>();  // every read of unit 0 would fail
  // Replacing device 0 destroyed the image that units[0] pointed to, so the units are set anew.
  // Unit 0 is offered as B and unit 1 as C.
  b.run.units = {b.devices[0].get(), b.devices[1].get(), nullptr, nullptr};
  EXPECT_EQ(b.Choose(), 1);
  const test::Screen& prompt = b.console.seen.at(0);
  EXPECT_EQ(prompt.Row(2), Sjis("LANWORDのFD ( B, C, ) ＞"));
  EXPECT_EQ(prompt.Text(2, 15, 5), "B, C,");
  // Columns count from 1 and a full-width character takes two. The first letter stands in column
  // 15, the full-width sign in 23 and 24, and after one blank the cursor waits in 26.
  EXPECT_EQ(b.console.at.at(0), std::make_pair(2, 26));
  EXPECT_EQ(b.run.disk.drive.driveUnit, 1);
  EXPECT_NE(b.console.output().find(Sjis(" ) ＞ ") + "\x07" + "C"), std::string::npos);  // the bell, then the echo
}

TEST(DrivePrompt, OneUnitAndNone) {
  // The upper-case letter is taken at once, so ESC here answers the prompt after the drive prompt.
  // In the second bench no letter is accepted, and ESC ends the drive prompt itself.
  Bench one({'B', ESC});
  EXPECT_EQ(one.Choose(), -kExitFailed);
  EXPECT_EQ(one.console.seen.at(0).Row(2), Sjis("LANWORDのFD ( B, ) ＞"));

  Bench none({'b', 'B', ESC});
  none.run.units = {};
  EXPECT_EQ(none.Choose(), -kExitFailed);
  EXPECT_EQ(none.console.seen.at(0).Row(2), Sjis("LANWORDのFD (  ) ＞"));
  EXPECT_EQ(none.screen().bells(), 2 + 1);  // two refused letters, then the abort's bell
  EXPECT_EQ(none.screen().Row(22), Sjis("中断しました。・・・・・"));
}

TEST(ChooseDriveAndDocument, ANewDocumentGetsTheDefaultsAndANewTitle) {
  test::FixtureDisk disk;
  // The gap at slot 2 shows that a new document takes the first free slot, not the one after the
  // last document, which would be 4.
  disk.documents = {{.slot = 1, .cylinders = {2}}, {.slot = 3, .cylinders = {3}}};
  Bench b({'b', '\r'}, test::LanwordImage(disk));
  b.run.inputFileNameSjis = "A:\\DIR\\MEMO.TXT";
  EXPECT_EQ(b.Choose(), 2);
  const FormatSettings& f = b.run.formatSettings;
  EXPECT_EQ((std::vector<int>{f.paperSize, f.paperOrientation, f.writingDirection, f.topMargin, f.leftMargin,
                              f.charsPerLine, f.linesPerPage}),
            (std::vector<int>{1, 1, 1, 5, 8, 40, 30}));
  EXPECT_EQ(std::string(f.title), Sjis("変換ＭＥＭＯ．ＴＸＴ０９２４０５　　　　"));
  EXPECT_EQ(b.run.newDocument, 1);
  EXPECT_EQ(b.run.disk.ownedCylinderCount, 0);
  EXPECT_EQ(b.run.disk.indexSectorImage, Record{});
  EXPECT_EQ(b.run.disk.drive.sector, 6);  // slot 2, where the document will go
  // The screen is cleared for the form, with nothing but the title lines.
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(b.screen().Row(r), "") << r;
  // Choosing a slot must leave the disk as it was; the step only fills the fields of run.
  EXPECT_TRUE(test::WrittenSectors(b.image()).empty());
}

TEST(ChooseDriveAndDocument, AnExistingDocumentGivesItsFormatAndItsCylinders) {
  test::FixtureDisk disk;
  // The cylinders are deliberately out of ascending order: the list must keep the order of the
  // record, as 10, 11, 5.
  disk.documents = {{.slot = 1, .cylinders = {2}},
                    {.slot = 2, .cylinders = {10, 11, 5}, .units = 30, .title = "古い文書", .charsPerLine = 40}};
  Bench b({'b', '2', '\r', 'Y'}, test::LanwordImage(disk));
  EXPECT_EQ(b.Choose(), 2);
  const FormatSettings& f = b.run.formatSettings;
  // Apart from the 40 characters, these values differ from the new-document defaults 1, 1, 1, 5,
  // 8, 40, 30, so they can only have come from the stored record.
  EXPECT_EQ((std::vector<int>{f.paperSize, f.paperOrientation, f.writingDirection, f.topMargin, f.leftMargin,
                              f.charsPerLine, f.linesPerPage}),
            (std::vector<int>{2, 2, 2, 4, 6, 40, 24}));  // "０４０" gives 40
  EXPECT_EQ(std::string(f.title), Sjis("古い文書　　　　　　　　　　　　　　　　"));
  EXPECT_EQ(b.run.newDocument, 0);
  EXPECT_EQ(b.Owned(), (std::vector<uint16_t>{10, 11, 5, 0}));
  EXPECT_EQ(b.run.disk.indexSectorImage, test::IndexRecordView(b.image(), 2));
  EXPECT_EQ(b.run.disk.drive.cylinder, 1);
  EXPECT_EQ(b.run.disk.drive.head, 0);
  EXPECT_EQ(b.run.disk.drive.sector, 6);
  EXPECT_EQ(b.run.disk.drive.view, b.run.disk.drive.workBlock.data());

  // The confirmation, on a cleared screen.
  const test::Screen& s = b.console.seen.back();
  EXPECT_EQ(s.Row(2), "");
  EXPECT_EQ(s.Row(3), "ABCD000002  " + Sjis("古い文書　　　　　　　　　　　　　　　　  Ｂ４横  標準"));
  EXPECT_EQ(s.Row(5), Sjis("既存文書の、用紙サイズ、１行字数、行数以外の書式・修飾は失われます。"));
  EXPECT_EQ(s.Row(7), Sjis("標準文書として上書きして、よろしいですか？ ( Y / N )"));
  // The question has 21 full-width characters, 42 columns, and the choice after it takes 10 more.
  // After a blank in column 53 the cursor stands in 54.
  EXPECT_EQ(b.console.at.back(), std::make_pair(7, 54));
  // This is the ANSI sequence for yellow text. It is looked for in the raw output because the rows
  // compared above hold characters only.
  EXPECT_NE(b.console.output().find("\x1b[33m"), std::string::npos);
  EXPECT_TRUE(test::WrittenSectors(b.image()).empty());
}

// The confirmation line names the paper and its orientation but not the writing direction, so the
// direction is checked through its field alone.
TEST(ChooseDriveAndDocument, EachStoredPaperReadsBack) {
  struct Case {
    int paper, orientation, direction;
    const char* shown;  // the paper text of the confirmation line
  } cases[] = {{1, 1, 1, "Ａ４縦"}, {2, 2, 2, "Ｂ４横"}, {3, 1, 2, "Ｂ５縦"}, {3, 2, 1, "Ｂ５横"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    test::FixtureDisk disk;
    disk.documents = {
        {.slot = 1, .cylinders = {2}, .paperSize = c.paper, .orientation = c.orientation, .direction = c.direction}};
    Bench b({'b', '1', '\r', 'Y'}, test::LanwordImage(disk));
    EXPECT_EQ(b.Choose(), 1);
    const FormatSettings& f = b.run.formatSettings;
    EXPECT_EQ(f.paperSize, c.paper);
    EXPECT_EQ(f.paperOrientation, c.orientation);
    EXPECT_EQ(f.writingDirection, c.direction);
    EXPECT_NE(b.console.seen.back().Row(3).find(Sjis(c.shown)), std::string::npos);
  }
}

TEST(ChooseDriveAndDocument, AnythingButYAtTheConfirmationEndsTheProgram) {
  for (std::string answer : {"N", "n", "\r", "\x1b"}) {
    test::FixtureDisk disk;
    disk.documents = {{.slot = 1, .cylinders = {2}}};
    Bench b({'b', '1', '\r', answer[0]}, test::LanwordImage(disk));
    EXPECT_EQ(b.Choose(), -kExitFailed) << answer;
    EXPECT_EQ(b.screen().Row(22), Sjis("中断しました。・・・・・"));
    EXPECT_TRUE(test::WrittenSectors(b.image()).empty());
  }
  // A lower-case y counts as a yes, just as the drive letter may be typed in either case.
  Bench y({'b', '1', '\r', 'y'}, [] {
    test::FixtureDisk disk;
    disk.documents = {{.slot = 1, .cylinders = {2}}};
    return test::LanwordImage(disk);
  }());
  EXPECT_EQ(y.Choose(), 1);
}

// The offset of the cylinder list in the record depends on the kind of document. A list read from
// the offset of another kind would start on the wrong byte, so the three kinds share one disk with
// distinct cylinders.
TEST(ChooseDriveAndDocument, TheKindOfTheChosenDocumentSaysWhereItsCylindersStart) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .kind = DocumentKind::Free7, .cylinders = {5, 6}, .units = 20, .titleUnit = 3},
                    {.slot = 2, .cylinders = {7}},
                    {.slot = 3, .kind = DocumentKind::Free, .cylinders = {8, 9}, .units = 20, .titleUnit = 3}};
  struct Case {
    char row;
    std::vector<uint16_t> owned;
  } cases[] = {{'1', {5, 6, 0}}, {'2', {7, 0}}, {'3', {8, 9, 0}}};
  for (const Case& c : cases) {
    Bench b({'b', c.row, '\r', 'Y'}, test::LanwordImage(disk));
    EXPECT_EQ(b.Choose(), c.row - '0');
    EXPECT_EQ(b.Owned(), c.owned) << c.row;
  }
}

// A record's cylinder list as a crafted disk may hold it.
DiskImage WithCylinderBytes(DocumentKind kind, const std::vector<uint8_t>& bytes) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .kind = kind, .cylinders = {2}}};
  DiskImage image = test::LanwordImage(disk);
  Record r = test::IndexRecordView(image, 1);
  const int start = lw::Kind(kind).cylinderList;
  // Clearing to the end of the record removes the fixture's own list, so a short list is followed
  // by zeros. The copy is cut at the record's end: of 39 bytes a standard document keeps 32.
  std::fill(r.begin() + start, r.end(), 0);
  std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), kRecordSize - start), r.begin() + start);
  lw::SectorPlace at = lw::IndexSlotPlace(1);
  test::PutRecord(image, 1, at.head, at.sector, r);
  return image;
}

TEST(ChooseDriveAndDocument, OwnedCylindersStayWithinTheRecordAndTheDocumentCylinders) {
  std::vector<uint8_t> full;
  for (int c = 2; c <= 40; ++c) full.push_back(static_cast<uint8_t>(c));
  std::vector<uint16_t> first32, first31;
  for (int c = 2; c < 2 + 32; ++c) first32.push_back(static_cast<uint16_t>(c));
  // Copied before the closing 0 is added, so it drops cylinder 33 and holds 2 to 32. Each list
  // then gets its own 0.
  first31.assign(first32.begin(), first32.end() - 1);
  first32.push_back(0);
  first31.push_back(0);
  struct Case {
    DocumentKind kind;
    std::vector<uint8_t> bytes;
    // Only cylinders 2 to 74 are kept, each once, and a 0 ends the list. In the third case 1, 75,
    // 76 and 0xFF are skipped, the second 3 is dropped, and the 9 after the 0 is not reached.
    std::vector<uint16_t> owned;
  } cases[] = {
      {DocumentKind::Standard, full, first32},  // at most 32, up to offset 0xFF
      {DocumentKind::Free7, full, first31},     // 0xE1 to 0xFF
      {DocumentKind::Standard, {3, 1, 75, 76, 0xFF, 4, 3, 74, 0, 9}, {3, 4, 74, 0}},
      {DocumentKind::Standard, {0, 5}, {0}},
  };
  for (const Case& c : cases) {
    Bench b({'b', '1', '\r', 'Y'}, WithCylinderBytes(c.kind, c.bytes));
    // An empty list does not stop the choice: the document in slot 1 is still returned, with no
    // cylinders owned.
    EXPECT_EQ(b.Choose(), 1);
    EXPECT_EQ(b.Owned(), c.owned);
  }
}

TEST(ChooseDriveAndDocument, StoredTextsOutsideTheKnownOnesGiveTheirDefaults) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  DiskImage image = test::LanwordImage(disk);
  Record r = test::IndexRecordView(image, 1);
  auto put = [&](int at, const char* utf8) {
    auto t = DocText(utf8);
    std::copy(t.begin(), t.end(), r.begin() + at);
  };
  put(lw::entry::kPaper, "Ｃ５");
  put(lw::entry::kOrientation, "斜");
  put(lw::entry::kWritingDirection, "横々");
  put(lw::entry::kCharsPerLine, "　４０");
  put(lw::entry::kLinesPerPage, "９Ａ");
  put(lw::entry::kTopMargin, "ＸＸ");
  r[lw::entry::kLeftMargin] = 0x20;  // not document text
  lw::SectorPlace at = lw::IndexSlotPlace(1);
  test::PutRecord(image, 1, at.head, at.sector, r);
  Bench b({'b', '1', '\r', 'Y'}, image);
  EXPECT_EQ(b.Choose(), 1);
  const FormatSettings& f = b.run.formatSettings;
  // An unknown paper gives 1, but an unknown orientation or direction gives 2, unlike in a new
  // document. Numbers are read from the first character up to the first that is no digit: a
  // leading blank gives 0, and a 9 followed by a letter gives 9.
  EXPECT_EQ((std::vector<int>{f.paperSize, f.paperOrientation, f.writingDirection, f.topMargin, f.leftMargin,
                              f.charsPerLine, f.linesPerPage}),
            (std::vector<int>{1, 2, 2, 0, 0, 0, 9}));
}

TEST(ChooseDriveAndDocument, CommandLineOptionsWinForBothKinds) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  for (std::string keys : {std::string("b\r"), std::string("b1\rY")}) {
    Bench b(keys, test::LanwordImage(disk));
    // The options must be in run before the step starts, since the step lays them over the format
    // it finds or creates.
    ReadCommandLine(b.run, {"/J20", "/p3", "/U-1"});
    b.Choose();
    const FormatSettings& f = b.run.formatSettings;
    EXPECT_EQ(f.charsPerLine, 20) << keys;
    EXPECT_EQ(f.paperSize, 3) << keys;
    EXPECT_EQ(f.topMargin, -1) << keys;  // the form sends the user to that line
    // Two keys mean the new document, with its default of 30 lines; four mean the existing one,
    // with 24 stored. No option sets the lines, so each keeps its own value.
    EXPECT_EQ(f.linesPerPage, keys.size() == 2 ? 30 : 24) << keys;
  }
}

}  // namespace
}  // namespace rovak
