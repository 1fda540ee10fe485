// lwdisk put and rm over image files: put gives the image that the program's
// runs give, one for each text; what cannot be written whole leaves the file
// as it was; rm undoes a put in the tables.
#include <gtest/gtest.h>

#include "base/charset.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "image/codecs.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

constexpr char CR = 0x0D;
const std::string kNewDocument = {'B', CR, CR, 'y'};  // drive, the new-document row, the form, go
// The row is typed as one digit, so it must be 1 to 9: row 3 gives B, 3, CR, y, CR, y, one CR and
// y more than a new document takes after its row.
std::string Overwrite(int row) { return {'B', char('0' + row), CR, 'y', CR, 'y'}; }

using Result = test::LwdiskResult;

// Hides the fixture's function of the same name so that each call here runs under a fixed clock.
// The tests compare whole images with those the program leaves, and whatever comes from the clock
// must be equal in both. The clock is static, so the pointer handed on stays valid between calls.
Result Lwdisk(const std::vector<std::string>& args) {
  static const FixedClock clock = ClockAt(2000, 1, 1);  // the clock of test::DiskRun
  return test::Lwdisk(args, TerminalCharset::Utf8, &clock);
}

// The program's whole run over `image` with `args` and `keys`; the image it leaves.
DiskImage Rovak(const DiskImage& image, const std::vector<std::string>& args, const std::string& keys) {
  test::DiskRun r(image, keys);
  // EXPECT and not ASSERT, because the fatal form returns without a value and can't be used in a
  // function that returns one.
  EXPECT_EQ(r.RunToEnd(args), 0);
  return r.device.image();
}

// Brings an image in memory to the form of a raw file, so that it can be compared byte for byte
// with what put left on disk.
std::vector<uint8_t> RawBytes(DiskImage image) { return FileOf(CodecOf(ImageFormat::Raw), image); }

// Lines of full-width text, `bytes` Shift-JIS bytes in all, CR LF at each line end.
std::string Lines(size_t bytes) {
  // 17 full-width characters take 34 bytes, so a line is 36 bytes with CR LF, or 35 once the CR is
  // dropped. Only whole lines are added: 30000 gives 833 lines, 29,988 bytes.
  const std::string line = Sjis("本日は晴天なり。ＡＢＣ漢字かなカナ") + "\r\n";
  std::string s;
  while (s.size() + line.size() <= bytes) s += line;
  return s;
}

// A standard, a free and a free-7 document; slot 3 is the first free one.
test::FixtureDisk EveryKind() {
  test::FixtureDisk disk;
  // Slot 3 is a gap in the index, and cylinders 3 and 4 are a gap between documents, so new
  // documents have to fit around what is there.
  disk.documents = {{.slot = 1, .cylinders = {2}},
                    {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14},
                    {.slot = 4, .kind = DocumentKind::Free7, .cylinders = {7}}};
  return disk;
}

// The directory must stay declared before the file list: members are initialised in order, and the
// list's initialiser writes into the directory.
struct Texts {
  test::TempDir dir;
  std::vector<std::string> files = {dir.Write("memo.txt", Sjis("短い文書。\r\n")),
                                    dir.Write("long.txt", Lines(30000)),  // three cylinders
                                    dir.Write("last.txt", std::string("abc\r\n"))};
};

TEST(Put, SeveralTextsGiveTheImageOfAsManyRunsOfTheProgram) {
  Texts texts;
  // Each disk is tried once with no format options and once with seven, which put must apply to
  // every text as the program does in its separate runs.
  const std::vector<std::vector<std::string>> optionSets = {{}, {"/P2", "/d2", "/J60", "/L12", "/U3", "/G20", "/T2"}};
  for (const test::FixtureDisk& fixture : {test::FixtureDisk{}, EveryKind()})
    for (const auto& options : optionSets) {
      SCOPED_TRACE(fixture.documents.size());
      SCOPED_TRACE(options.size());
      const DiskImage before = test::LanwordImage(fixture);
      DiskImage expected = before;
      // The runs are chained: each starts from the image the one before it left, so slots and
      // cylinders fill up in the order put must follow in its single run.
      for (const std::string& f : texts.files) {
        std::vector<std::string> args = options;
        args.push_back(f);
        expected = Rovak(expected, args, kNewDocument);
      }
      test::TempDir dir;
      const std::string image = test::WriteRawImage(dir, "disk.img", before);
      std::vector<std::string> args = {"put", image};
      args.insert(args.end(), texts.files.begin(), texts.files.end());
      args.insert(args.end(), options.begin(), options.end());
      const Result r = Lwdisk(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(test::ReadFile(image), RawBytes(expected));
      // The first free slot is 1 on the empty disk and 3 on the other, and the document's id ends
      // in the same number.
      const int first = fixture.documents.empty() ? 1 : 3;
      EXPECT_NE(r.out.find(texts.files[0] + ": " + std::to_string(first) + " ABCD00000" + std::to_string(first) +
                           " cylinders "),
                std::string::npos)
          << r.out;
      // One line of output for each of the three texts.
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
    }
}

TEST(Put, IndexOverwritesADocumentOfEachKindAsTheProgramDoes) {
  Texts texts;
  // Rows of the dialogue's list: 1 is slot 1, 2 slot 2 (free), 3 slot 4 (free-7).
  for (auto [row, index] : {std::pair{1, 1}, {2, 2}, {3, 4}}) {
    SCOPED_TRACE(index);
    const DiskImage before = test::LanwordImage(EveryKind());
    // The text needs three cylinders while the documents it replaces have one, two and one, so in
    // each case the new text takes more room than the old one held.
    const DiskImage expected = Rovak(before, {"/J30", texts.files[1]}, Overwrite(row));
    test::TempDir dir;
    const std::string image = test::WriteRawImage(dir, "disk.img", before);
    const Result r = Lwdisk({"put", image, texts.files[1], "--index", std::to_string(index), "/J30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::ReadFile(image), RawBytes(expected));
  }
}

// The title of the document in index slot `slot`, as the list shows it.
std::string Title(const std::string& image, int slot) {
  // The image is read from the file at each call, so the title is the one on disk after the last
  // command. The session only points at the device, which therefore has to live until the record
  // is read.
  ImageDevice device(test::ReadRawImage(image));
  DiskSession disk;
  disk.device = &device;
  return ReadIndexRecord(disk, slot).title;
}

std::string Padded(const std::string& utf8) {
  // A title field is 40 bytes, 20 full-width characters. Each blank added is two bytes, so the
  // text must be of full-width characters for the result to end at exactly 40.
  std::string s = Sjis(utf8);
  while (s.size() < 40) s += Sjis("　");
  return s;
}

TEST(Put, TitleIsTurnedToFullWidthAndFitsTheField) {
  Texts texts;
  test::TempDir dir;
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage());
  // Nine characters, half-width letters, a blank and kana among them, become nine full-width ones,
  // 18 bytes, and blanks fill the rest. The two texts take slots 1 and 2, and the next put takes
  // slot 3.
  const auto fits = Lwdisk({"put", image, texts.files[2], texts.files[0], "--title", "Memo 1・ﾒﾓ"});
  ASSERT_EQ(fits.status, 0);
  EXPECT_EQ(fits.err, "");
  // A title cut to the field is said, once for the run.
  const auto cut = Lwdisk({"put", image, texts.files[2], "--title", std::string(30, 'x')});
  ASSERT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err, "lwdisk: warning: --title is longer than the 20 full-width characters a title holds: "
                     "each document takes its first ones\n");
  EXPECT_EQ(Title(image, 1), Padded("Ｍｅｍｏ　１・メモ"));
  EXPECT_EQ(Title(image, 2), Title(image, 1));  // the same title for each file
  EXPECT_EQ(Title(image, 3), Sjis("ｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘｘ"));  // cut to 40 bytes
}

// A disk with `free` free cylinders (the lowest document cylinders) and slot 1 used.
test::FixtureDisk FreeCylinders(int free) {
  // Cylinder 2 belongs to slot 1 and the free ones follow it: with 2 free, 3 and 4 stay open and
  // everything from 5 on is marked full in the map. With 0 the marking starts at 3.
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  for (int c = 3 + free; c <= lw::kLastDocumentCylinder; ++c) disk.mapWords[c] = lw::kAllUnits;
  return disk;
}

TEST(Put, WhatCannotBeWrittenWholeLeavesTheFileAsItWas) {
  Texts texts;
  // 1,388 lines, which are 48,580 bytes without their carriage returns and so still over the limit
  // of 45,047.
  const std::string huge = texts.dir.Write("huge.txt", Lines(50000));
  const std::string lossy = texts.dir.Write("lossy.txt", std::string("a\n🍣\n"));
  // All the documents name cylinder 2, so the index runs out while cylinders are still free, and
  // the refusal can only come from the index.
  test::FixtureDisk full;
  for (int s = 1; s <= lw::kLastWritableSlot; ++s) full.documents.push_back({.slot = s, .cylinders = {2}});
  // In several cases memo.txt comes first and could be written by itself. The fault of the second
  // text must still keep it off the disk: with two free cylinders memo.txt leaves at most one, and
  // long.txt needs three. For /J45 the sum is 45 + 8 = 53, one over the paper's 52.
  struct Case {
    const char* what;
    test::FixtureDisk disk;
    std::vector<std::string> args;  // after the image
    std::string says;
  } cases[] = {
      {"too few cylinders", FreeCylinders(2), {texts.files[0], texts.files[1]}, texts.files[1] + ": the free cylinders"},
      {"no cylinder", FreeCylinders(0), {texts.files[0]}, texts.files[0] + ": the disk has no free cylinder"},
      {"too long", {}, {texts.files[0], huge}, huge + ": longer than the 45047 bytes"},
      {"no slot", full, {texts.files[0]}, texts.files[0] + ": the index is full (45 documents); lwdisk rm frees a slot"},
      {"strict", {}, {texts.files[0], lossy, "--strict"},
       lossy + ": 1 character has no place on the disk and was written as 〓: 🍣 (U+1F363) on line 2"},
      {"format", {}, {texts.files[0], "/J45"},
       texts.files[0] + ": the format's line 7, characters per line /J45, with the left margin 8 is more than the paper's 52"},
      {"paper", {}, {texts.files[0], "/P4"}, "line 2, paper size /P4, is not one the form offers"},
      {"missing", {}, {texts.files[0], texts.dir.Path("none.txt")}, texts.dir.Path("none.txt") + ": cannot be opened"},
      {"index", EveryKind(), {texts.files[0], "--index", "3"}, "no document 3"},
      {"index blank", EveryKind(), {texts.files[0], "--index", " 1"}, "--index takes a document number"},
      {"index sign", EveryKind(), {texts.files[0], "--index", "+1"}, "--index takes a document number"},
      {"disk blank", EveryKind(), {texts.files[0], "--disk", "1 "}, "--disk takes a disk number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(c.disk));
    const std::vector<uint8_t> before = test::ReadFile(image);
    std::vector<std::string> args = {"put", image};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Lwdisk(args);
    EXPECT_EQ(r.status, 1);
    // Nothing may be reported as written either, not even a text that came before the one at
    // fault.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(image), before);
  }
}

TEST(Put, CutWritesAsMuchAsTheProgramWrites) {
  Texts texts;
  const std::string huge = texts.dir.Write("huge.txt", Lines(50000));
  // The two limits a text can meet: the disk's room, with two free cylinders for a text of three,
  // and the buffer, where 1,287 lines of 35 bytes make 45,045 and one more would pass 45,047.
  struct Case {
    test::FixtureDisk disk;
    std::string text, says;
  } cases[] = {{FreeCylinders(2), texts.files[1], "cut where the free cylinders end"},
               {{}, huge, "cut at the end of the last line that fits the buffer, line 1287\n"}};  // 35 bytes each
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const DiskImage before = test::LanwordImage(c.disk);
    // The program is run with no option for this: it cuts a long text by itself, and put does so
    // only when given --cut.
    const DiskImage expected = Rovak(before, {c.text}, kNewDocument);
    test::TempDir dir;
    const std::string image = test::WriteRawImage(dir, "disk.img", before);
    const Result r = Lwdisk({"put", image, c.text, "--cut"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(test::ReadFile(image), RawBytes(expected));
  }
}

TEST(Put, SplitWritesALongTextAsDocumentsEachEndingAfterALineFeed) {
  test::TempDir texts;
  // 2,777 lines, 97,195 bytes once the carriage returns are gone. They must go before the text is
  // divided, since the limit counts the bytes without them.
  const std::string whole = Lines(100000);
  const std::string file = texts.Write("huge.txt", whole);
  // The parts by the loader's rule: the lines that fit in 45,047 bytes, carriage returns gone.
  std::string rest;
  for (char c : whole)
    if (c != CR) rest += c;
  std::vector<std::string> parts;
  while (rest.size() > 45047) {
    // Index 45046 is the last byte that fits, and the search goes back from it to a line feed.
    // Here that is at 45044, so the part is 45,045 bytes and keeps its line feed.
    const size_t cut = rest.rfind('\n', 45046) + 1;
    parts.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
  }
  parts.push_back(rest);
  // 45,045, 45,045 and 7,105 bytes.
  ASSERT_EQ(parts.size(), 3u);

  // As the program writes each part from a file of the same name.
  const DiskImage before = test::LanwordImage(EveryKind());
  DiskImage expected = before;
  // A directory for each part lets all three files be called huge.txt, the name that appears in
  // the title. The directories are kept in a vector so that they last through the runs.
  std::vector<test::TempDir> partDirs(parts.size());
  for (size_t k = 0; k < parts.size(); ++k)
    expected = Rovak(expected, {partDirs[k].Write("huge.txt", parts[k])}, kNewDocument);

  test::TempDir dir;
  const std::string image = test::WriteRawImage(dir, "disk.img", before);
  const Result r = Lwdisk({"put", image, file, "--split"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The last part lands in slot 6, because slots 1, 2 and 4 are taken and the parts fill 3, 5 and
  // 6.
  EXPECT_NE(r.out.find(file + ": 6 ABCD000006 cylinders "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" part 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(Lwdisk({"check", image}).status, 0);
  // Byte for byte but for the titles, which tell the parts apart.
  DiskImage after = test::ReadRawImage(image);
  const int slots[] = {3, 5, 6};
  for (int k = 0; k < 3; ++k) {
    // The title has 19 characters, the part's number in brackets included, so one blank fills it
    // to 20.
    EXPECT_EQ(Title(image, slots[k]), Padded("変換ｈｕｇｅ．ｔｘｔ０１０１００（" + std::string(k == 0 ? "１" : k == 1 ? "２" : "３") + "）"));
    Record record = test::IndexRecordView(after, slots[k]);
    const Record programs = test::IndexRecordView(expected, slots[k]);
    // Bytes 2 to 41 of an index record are the title. They are taken over from the program's
    // record once put's own title has been checked, so that the comparison of whole images below
    // still covers every other byte.
    std::copy(programs.begin() + 2, programs.begin() + 42, record.begin() + 2);
    const lw::SectorPlace at = lw::IndexSlotPlace(slots[k]);
    test::PutRecord(after, lw::kSystemCylinder, at.head, at.sector, record);
  }
  EXPECT_EQ(RawBytes(after), RawBytes(expected));
}

TEST(Put, ReadsUtf8AsTheProgramDoesAndCountsWhatShiftJisCannotHold) {
  test::TempDir texts;
  // The first and the last characters of this line that are not in Shift-JIS are counted and
  // replaced, while ① has a place there and is not reported. The count is therefore 2.
  const std::string file = texts.Write("utf8.txt", std::string("𠮷野家の①と🍣\n"));
  const DiskImage before = test::LanwordImage();
  const DiskImage expected = Rovak(before, {file}, kNewDocument);
  test::TempDir dir;
  const std::string image = test::WriteRawImage(dir, "disk.img", before);
  const Result r = Lwdisk({"put", image, file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file + ": 1 ABCD000001 cylinders 2 pages 1, 2 characters have no place on the disk and were "
                          "written as 〓: 𠮷 (U+20BB7) on line 1, 🍣 (U+1F363) on line 1\n");
  EXPECT_EQ(test::ReadFile(image), RawBytes(expected));
  // An encoding name that put doesn't know is refused with status 1.
  EXPECT_EQ(Lwdisk({"put", image, file, "--encoding", "latin1"}).status, 1);
}

TEST(Rm, UndoesAPutInTheTablesAndTheSlotIsReused) {
  Texts texts;
  test::TempDir dir;
  const std::string image = dir.Path("disk.d88");
  ASSERT_EQ(Lwdisk({"format", image}).status, 0);
  ASSERT_EQ(Lwdisk({"put", image, texts.files[0]}).status, 0);
  // The state to return to, kept before the second put adds two documents: slot 2 on cylinders 3
  // to 5 and slot 3 on cylinder 6.
  const DiskImage one = Decode(ImageFormat::D88, test::ReadFile(image));
  ASSERT_EQ(Lwdisk({"put", image, texts.files[1], texts.files[2]}).status, 0);

  // Number 2 is given twice but removed once, and the second mention is no error.
  const Result r = Lwdisk({"rm", image, "2", "3", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "removed 2 DISK000002, cylinders freed 3,4,5\nremoved 3 DISK000003, cylinders freed 6\n");
  EXPECT_EQ(Lwdisk({"check", image}).status, 0);
  // Only cylinder 1, which holds the tables, is compared. The text cylinders 3 to 6 are left out,
  // as rm has to undo the put in the tables alone.
  const DiskImage after = Decode(ImageFormat::D88, test::ReadFile(image));
  // The volume record, the map and the index as they were with one document.
  for (int h = 0; h < lw::kHeads; ++h)
    for (int s = 1; s <= lw::kSectorsPerTrack; ++s)
      EXPECT_EQ(test::SectorView(after, 1, h, s), test::SectorView(one, 1, h, s)) << h << " " << s;

  // The next put takes the lowest slot that rm freed, 2, and the id follows the slot.
  ASSERT_EQ(Lwdisk({"put", image, texts.files[2]}).status, 0);
  EXPECT_NE(Lwdisk({"ls", image}).out.find("  2  DISK000002"), std::string::npos);
}

TEST(Rm, KeepsACylinderAnotherDocumentNamesAndRefusesAnUnlistedNumber) {
  test::FixtureDisk fixture;
  // Both documents name cylinder 2, and only the second names 3, so removing the second may free 3
  // but not 2.
  fixture.documents = {{.slot = 1, .cylinders = {2}}, {.slot = 2, .cylinders = {2, 3}, .units = 16}};
  test::TempDir dir;
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(fixture));
  const std::vector<uint8_t> before = test::ReadFile(image);
  // Document 2 exists and comes first, yet one bad number after it must stop the whole run before
  // anything is removed.
  for (const char* n : {"3", "0", "x", " 1", "+1", "1 "}) {
    const Result r = Lwdisk({"rm", image, "2", n});
    EXPECT_EQ(r.status, 1) << n;
    EXPECT_EQ(test::ReadFile(image), before);
  }
  const Result r = Lwdisk({"rm", image, "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "removed 2 ABCD000002, cylinders freed 3, kept 2 (another document names them)\n");
  const DiskImage after = test::ReadRawImage(image);
  // The map word of the shared cylinder must stay set. Were it cleared, a later put could take the
  // cylinder and write over document 1.
  EXPECT_NE(test::MapWord(after, 2), 0);
  EXPECT_EQ(test::MapWord(after, 3), 0);
  EXPECT_EQ(test::DocumentCount(after), 1);
  // The whole index record is blanked, not just a part that marks it as used.
  EXPECT_EQ(test::IndexRecordView(after, 2), Record{});
}

}  // namespace
}  // namespace rovak
