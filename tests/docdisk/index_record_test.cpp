/*
 * Checks how an index record is built from the format settings, page count, clock and volume
 * record, and on which sector it lands. Helpers prepare the settings and turn expected text into
 * the record's character code; the record tests then call WriteIndexRecord on an in-memory disk
 * and compare bytes at fixed offsets. The result also depends on state already in run.disk:
 * volumeRecord supplies the volume name, and indexSectorImage may hold bytes that must survive the
 * write. Both therefore have to be set up before the call. The digit and date formatters are
 * tested on their own first.
 */
#include "docdisk/index_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "base/charset.h"
#include "support/lanword_fixture.h"

namespace rovak {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes At(const Record& r, int offset, int size) { return Bytes(r.begin() + offset, r.begin() + offset + size); }
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Two steps, UTF-8 to Shift JIS and then to document code. The second step rewrites the bytes in
// place, so the length stays that of the Shift JIS text: two bytes for each full-width character.
Bytes DocText(const char* utf8) {
  std::string s = Sjis(utf8);
  Bytes b(s.begin(), s.end());
  SjisToDocCode(b.data(), int(b.size()));
  return b;
}

// The margins and line counts are fixed here, and the tests rely on them: left margin 8 and top
// margin 5 come back as the digits 08 and 05, 40 characters as 040 and 30 lines as 30.
void SetFormat(FormatSettings& f, int paper, int orientation, int direction) {
  f.paperSize = int16_t(paper);
  f.paperOrientation = int16_t(orientation);
  f.writingDirection = int16_t(direction);
  f.topMargin = 5;
  f.leftMargin = 8;
  f.charsPerLine = 40;
  f.linesPerPage = 30;
  std::string title = Sjis("題名");
  while (title.size() < 40) title += Sjis("　");
  // The title is exactly 40 bytes by now (4 for the two characters, 18 blanks of 2), so the 41st
  // byte copied is the string's own terminating NUL.
  std::memcpy(f.title, title.data(), 41);
}

// The digit count is a minimum: 1000 asked for in 3 digits keeps its four, so a caller with a
// fixed-width field has to cut the result itself. A negative value comes out as zeros.
TEST(ToWideDigits, AtLeastTheMinimumNumberOfDigits) {
  struct Case {
    int16_t value;
    int digits;
    const char* text;  // as pairs 0x62, digit
  } cases[] = {{7, 3, "007"}, {40, 3, "040"}, {5, 2, "05"}, {1000, 3, "1000"}, {123, 2, "123"}, {-4, 2, "00"},
               {0, 1, "0"},  {32767, 2, "32767"}};
  for (auto c : cases) {
    std::string want;
    for (const char* d = c.text; *d; ++d) want += '\x62', want += *d;
    EXPECT_EQ(ToWideDigits(c.value, c.digits), want) << c.value;
  }
}

// The year is the calendar year less 1988, modulo 100: 2000 gives 12, 2087 gives 99, and 2088
// gives 100, which wraps to 00.
TEST(MakeDateText, TwoDigitsOfTheHeiseiYearMonthAndDay) {
  struct Case {
    int year, month, day;
    const char* text;
  } cases[] = {{2000, 1, 1, "120101"}, {1995, 3, 3, "070303"}, {1989, 12, 31, "011231"},
               {2087, 6, 9, "990609"}, {2088, 6, 9, "000609"}, {2100, 2, 28, "120228"}};
  for (auto c : cases) {
    test::ScriptedConsole console;
    FixedClock clock = ClockAt(c.year, c.month, c.day);
    rovak::Run run(console, clock);
    char buffer[9];
    std::memset(buffer, 'x', sizeof buffer);
    MakeDateText(run.clock, buffer);
    EXPECT_STREQ(buffer, c.text) << c.year;
    // Six digits and the NUL fill bytes 0 to 6, so the filler at byte 7 shows that nothing is
    // written past the terminator.
    EXPECT_EQ(buffer[7], 'x');
  }
}

TEST(WriteIndexRecord, ANewDocumentsRecord) {
  test::DiskRun d(test::LanwordImage({.volumeName = "ABCD"}));
  rovak::Run& run = d.run;
  // The record's document number begins with the volume name, which the writer takes from this
  // copy of the volume record.
  run.disk.volumeRecord = test::RecordView(d.device.image(), 1, 0, 1);
  SetFormat(run.formatSettings, 2, 2, 1);
  run.conversion.pageCount = 7;
  run.disk.indexSectorImage[0xE0] = 12;  // the cylinder field the body writer left
  run.disk.indexSectorImage[0xE1] = 13;
  WriteIndexRecord(run.disk, 7, run.formatSettings, run.conversion.pageCount, run.clock);
  // Slot 7 lies on head 0 at sector 7 + 4 = 11, and no other sector may be written.
  EXPECT_EQ(test::WrittenSectors(d.device.image()), (std::set<test::Address>{{1, 0, 11}}));
  Record r = test::IndexRecordView(d.device.image(), 7);
  // The in-memory image must still be in text form after the write; the conversion to disk code
  // may not leak back into it.
  EXPECT_EQ(r, run.disk.indexSectorImage);
  EXPECT_EQ(r[0x00], 7);
  EXPECT_EQ(r[0x01], 0);
  Bytes title = DocText("題名");
  // Two characters take 4 of the 40 title bytes, and 18 blanks of two bytes fill the rest.
  for (int i = 0; i < 18; ++i) title.push_back(0x60), title.push_back(0x21);
  EXPECT_EQ(At(r, 0x02, 40), title);
  EXPECT_EQ(At(r, 0x2A, 12), (Bytes{0x20, 0x20, 0x31, 0x60, 0x21, 0x20, 0x20, 0x20, 0x20, 0x20, 0x62, 0x30}));
  EXPECT_EQ(At(r, 0x36, 2), (Bytes{0x62, 0x31}));
  EXPECT_EQ(At(r, 0x38, 10), (Bytes{0x62, 0x42, 0x62, 0x34, 0x62, 0x42, 0x62, 0x34, 0x71, 0x23}));
  EXPECT_EQ(At(r, 0x42, 2), (Bytes{0x60, 0x21}));
  // The page count, 7, as three wide digits: 007.
  EXPECT_EQ(At(r, 0x44, 6), (Bytes{0x62, 0x30, 0x62, 0x30, 0x62, 0x37}));
  EXPECT_EQ(At(r, 0x4A, 4), (Bytes{'0', '0', '3', 0}));
  EXPECT_EQ(At(r, 0x4E, 12), Text("120101120101"));
  EXPECT_EQ(At(r, 0x5A, 10), Text("0000000000"));
  // Four bytes of volume name, then the slot number in six plain digits.
  EXPECT_EQ(At(r, 0x64, 10), Text("ABCD000007"));
  EXPECT_EQ(At(r, 0x6E, 8), DocText("　　　　"));
  EXPECT_EQ(At(r, 0x76, 6), (Bytes{0x62, 0x30, 0x62, 0x34, 0x62, 0x30}));
  EXPECT_EQ(At(r, 0x7C, 4), (Bytes{0x71, 0x23, 0x7C, 0x71}));  // 横書
  EXPECT_EQ(At(r, 0x80, 4), (Bytes{0x62, 0x31, 0x62, 0x31}));
  EXPECT_EQ(At(r, 0x84, 6), (Bytes{0x62, 0x33, 0x62, 0x30, 0, 0}));
  EXPECT_EQ(At(r, 0x8A, 10), (Bytes{0x62, 0x31, 0x62, 0x30, 0x62, 0x30, 0x60, 0x21, 0x60, 0x21}));
  // The left margin comes before the top margin: 08, then 05.
  EXPECT_EQ(At(r, 0x94, 8), (Bytes{0x62, 0x30, 0x62, 0x38, 0x62, 0x30, 0x62, 0x35}));
  Bytes tail(0xE0 - 0x9C, 0);
  tail[0] = 1, tail[0xA0 - 0x9C] = 0x80, tail[0xB0 - 0x9C] = 1;
  EXPECT_EQ(At(r, 0x9C, 0xE0 - 0x9C), tail);
  // The 32 bytes from 0xE0 belong to the body writer. The two cylinders put there before the call
  // must come through unchanged.
  Bytes field(32, 0);
  field[0] = 12, field[1] = 13;
  EXPECT_EQ(At(r, 0xE0, 32), field);
  // On the disk the record is its byte code image.
  const auto& disk = FindTrack(d.device.image(), 1, 0)->sectors[10].data;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(disk[i], AsciiToEbcdic[r[i]]) << i;
}

// Values outside the known choices fall back to a default: paper 0 and 9 become Ｂ４, orientation 3
// and -1 become 横, direction 0 and 7 become 縦書. The numbers are chosen one digit too long for
// their fields, and the leading digits are kept: 1234 gives 123 and 100 lines give 10.
TEST(WriteIndexRecord, FieldsThatTakeTheirValueByRule) {
  struct Case {
    int paper, orientation, direction;
    const char *paperText, *orientationText, *directionText;
  } cases[] = {{1, 1, 2, "Ａ４Ａ４", "縦", "縦書"}, {3, 2, 1, "Ｂ５Ｂ５", "横", "横書"},
               {0, 3, 0, "Ｂ４Ｂ４", "横", "縦書"}, {9, -1, 7, "Ｂ４Ｂ４", "横", "縦書"}};
  for (auto c : cases) {
    test::DiskRun d(test::LanwordImage({.volumeName = "AB"}));
    d.run.disk.volumeRecord = test::RecordView(d.device.image(), 1, 0, 1);
    SetFormat(d.run.formatSettings, c.paper, c.orientation, c.direction);
    d.run.formatSettings.charsPerLine = 1234;
    d.run.formatSettings.linesPerPage = 100;
    d.run.conversion.pageCount = 1000;
    WriteIndexRecord(d.run.disk, 45, d.run.formatSettings, d.run.conversion.pageCount, d.run.clock);
    Record r = d.run.disk.indexSectorImage;
    SCOPED_TRACE(c.paper);
    EXPECT_EQ(At(r, 0x38, 8), DocText(c.paperText));
    EXPECT_EQ(At(r, 0x40, 2), DocText(c.orientationText));
    EXPECT_EQ(At(r, 0x7C, 4), DocText(c.directionText));
    EXPECT_EQ(At(r, 0x44, 6), DocText("１００"));  // the first three digits of 1000
    EXPECT_EQ(At(r, 0x76, 6), DocText("１２３"));
    EXPECT_EQ(At(r, 0x84, 4), DocText("１０"));
    // A volume name shorter than four bytes leaves zero bytes behind it, so the slot digits still
    // start at the fifth byte.
    EXPECT_EQ(At(r, 0x64, 10), (Bytes{'A', 'B', 0, 0, '0', '0', '0', '0', '4', '5'}));
  }
}

// Head 0 holds slots 1 to 22 in sectors 5 to 26, and head 1 goes on from sector 1. Slot 45 is thus
// sector 45 - 22 = 23 on head 1. The cases sit on both sides of that change of head.
TEST(WriteIndexRecord, TheRecordOfNumberNGoesToSlotN) {
  struct Case {
    int n;
    test::Address at;
  } cases[] = {{1, {1, 0, 5}}, {22, {1, 0, 26}}, {23, {1, 1, 1}}, {45, {1, 1, 23}}};
  for (auto c : cases) {
    test::DiskRun d(test::LanwordImage());
    SetFormat(d.run.formatSettings, 1, 1, 1);
    WriteIndexRecord(d.run.disk, int16_t(c.n), d.run.formatSettings, d.run.conversion.pageCount, d.run.clock);
    EXPECT_EQ(test::WrittenSectors(d.device.image()), (std::set<test::Address>{c.at})) << c.n;
    // After the write the drive's view must point at its work block again.
    EXPECT_EQ(d.run.disk.drive.view, d.run.disk.drive.workBlock.data());
  }
}

// For an overwrite the old record is loaded into indexSectorImage first, because the writer takes
// byte 0x01 from there. The marks of the free kinds must not survive, or the new standard document
// would still be read as a free one.
TEST(WriteIndexRecord, AnOverwriteKeepsByte01AndBecomesStandard) {
  for (DocumentKind kind : {DocumentKind::Free, DocumentKind::Free7}) {
    test::DiskRun d(test::LanwordImage({.documents = {{.slot = 3, .kind = kind, .keptByte = 0x9E}}}));
    d.run.disk.indexSectorImage = test::IndexRecordView(d.device.image(), 3);
    // Empties the old cylinder list, so that no entry of it is carried into the new record.
    std::fill(d.run.disk.indexSectorImage.begin() + 0xE0, d.run.disk.indexSectorImage.end(), 0);
    SetFormat(d.run.formatSettings, 1, 1, 1);
    WriteIndexRecord(d.run.disk, 3, d.run.formatSettings, d.run.conversion.pageCount, d.run.clock);
    Record r = test::IndexRecordView(d.device.image(), 3);
    EXPECT_EQ(r[0x01], 0x9E);
    EXPECT_EQ(r[0x2F], 0x20);
    EXPECT_EQ(r[0x31], 0x20);
    EXPECT_EQ(r[0xDF], 0);
    EXPECT_EQ(r[0xC0], 0);  // a byte the old record held
    EXPECT_EQ(lw::KindOf(r), DocumentKind::Standard);
  }
}

TEST(WriteIndexRecord, AShortTitleIsFilledWithFullWidthBlanks) {
  test::DiskRun d(test::LanwordImage());
  SetFormat(d.run.formatSettings, 1, 1, 1);
  std::memset(d.run.formatSettings.title, 0, sizeof d.run.formatSettings.title);
  // Copies the four title bytes without a NUL; the memset before it supplies the terminator.
  std::memcpy(d.run.formatSettings.title, Sjis("短い").data(), 4);
  WriteIndexRecord(d.run.disk, 1, d.run.formatSettings, d.run.conversion.pageCount, d.run.clock);
  Bytes title = DocText("短い");
  for (int i = 0; i < 18; ++i) title.push_back(0x60), title.push_back(0x21);
  EXPECT_EQ(At(d.run.disk.indexSectorImage, 0x02, 40), title);
}

}  // namespace
}  // namespace rovak
