/*
 * Runs lwdisk's format, ls, check and convert commands and holds their exit status, output and
 * written files to expected values. A test builds a LANWORD disk in memory from a FixtureDisk,
 * alters records or sectors where needed, and writes it to a temporary directory in some image
 * format. Lwdisk then runs on that path, or RunLwdisk where a clock or a width matters. Files that
 * a command wrote are decoded and compared again. The expected texts spell out the slots,
 * cylinders and unit counts of ThreeDocuments, so a change there reaches many tests.
 */
#include "lwdisk/command.h"

#include <sys/wait.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "docdisk/layout.h"
#include "base/charset.h"
#include "image/image_builder.h"
#include "image/image_file.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using Result = test::LwdiskResult;
using test::Lwdisk;

// Three documents: a standard one on cylinder 2, a free one over cylinders 5
// and 6 whose title opens unit 14, and a standard one of five units on cylinder 7.
test::FixtureDisk ThreeDocuments() {
  // Slot 3 stays empty, so a listing that counted rows instead of reading slots would show. A
  // cylinder has 13 units: unit 14, the title unit of slot 2, is therefore the first on cylinder
  // 6, and 20 units need both cylinders. Slot 1 sets no unit count and gets three, which the check
  // messages below rely on.
  test::FixtureDisk disk;
  disk.documents = {
      {.slot = 1, .cylinders = {2}, .title = "最初の文書"},
      {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14,
       .titleText = "自由の題"},
      {.slot = 4, .cylinders = {7}, .units = 5, .title = "三つ目"},
  };
  return disk;
}

const ImageCodec& Codec(const char* name) { return *CodecByName(name); }
// A file name of the codec's own extension.
std::string FileOf(const test::TempDir& dir, const std::string& stem, const char* codec) {
  // format and convert pick the type by extension, so the first one listed for a codec is enough
  // to get that codec.
  return dir.Path(stem + Codec(codec).extensions[0]);
}

// Walks the codec table, so a codec added there is tested here without a new case.
TEST(Lwdisk, FormatMakesABlankDiskOfEachTypeThatTheProgramReads) {
  test::TempDir dir;
  for (const ImageCodec& codec : ImageCodecs()) {
    const char* type = codec.name;
    SCOPED_TRACE(type);
    std::string path = dir.Path(std::string("blank.") + type);
    Result r = Lwdisk({"format", path, "--type", type, "--name", "WXYZ"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto file = ImageFile::Open(path);
    EXPECT_STREQ(file->codec()->name, type);
    file->ReadEveryTrack();
    EXPECT_EQ(test::DocumentCount(file->image()->image()), 0);
    // Cylinder 1 holds the volume record, the map and the index, so a blank disk already has all
    // its units in use. The document cylinders start at 0, which means free.
    EXPECT_EQ(test::MapWord(file->image()->image(), 1), lw::kAllUnits);
    for (int c = 2; c <= kMapCylinders; ++c) ASSERT_EQ(test::MapWord(file->image()->image(), c), 0) << c;
    file.reset();
    EXPECT_EQ(Lwdisk({"ls", path}).out, "Volume     WXYZ\nDocuments  0\n");
    EXPECT_EQ(Lwdisk({"check", path}).status, 0);

    // The program writes a first document onto it, into index slot 1.
    test::DiskRun run(Codec(type).decode(test::ReadFile(path)), "B\r\ry");
    test::TempDir textDir;
    std::string text = textDir.Write("memo.txt", "abc\r\n");
    EXPECT_EQ(run.RunToEnd({text}), 0);
    EXPECT_EQ(test::DocumentCount(run.device.image()), 1);
    // The first byte of an index record is its index number, which must equal the slot it lies in.
    EXPECT_EQ(test::IndexRecordView(run.device.image(), 1)[0], 1);
  }
}

TEST(Lwdisk, FormatTakesItsTypeFromTheNameAndNeverReplacesAFileUnasked) {
  test::TempDir dir;
  EXPECT_EQ(Lwdisk({"format", dir.Path("a.imd")}).status, 0);
  EXPECT_EQ(test::Detected(test::ReadFile(dir.Path("a.imd"))), ImageFormat::Imd);
  EXPECT_EQ(Lwdisk({"format", dir.Path("a.hdb")}).status, 0);
  EXPECT_EQ(test::ReadFile(dir.Path("a.hdb")).size(), kRawImageSize);
  EXPECT_EQ(Lwdisk({"format", dir.Path("a.D88"), "--name", "ﾃｽﾄ"}).status, 0);
  // The upper-case extension counts as d88. The name is kept in Shift_JIS, where a half-width
  // katakana takes one byte, so these three characters make three bytes.
  EXPECT_EQ(Decode(ImageFormat::D88, test::ReadFile(dir.Path("a.D88"))).name, Sjis("ﾃｽﾄ"));
  Result unknown = Lwdisk({"format", dir.Path("a.bin")});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "lwdisk: the extension of " + dir.Path("a.bin") +
                             " names no image format (" + FormatExtensions() +
                             "): say the type with --type " + FormatNames(", ") + " (see lwdisk format --help)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a.bin")));

  std::string path = dir.Write("old.d88", std::string("not an image"));
  Result r = Lwdisk({"format", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lwdisk: " + path + ": the file exists (--force replaces it)\n");
  EXPECT_EQ(test::ReadFile(path), std::vector<uint8_t>({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
  EXPECT_EQ(Lwdisk({"format", path, "--force"}).status, 0);
  EXPECT_EQ(test::Detected(test::ReadFile(path)), ImageFormat::D88);

  // Nor one that a run holds.
  auto held = ImageFile::Open(path);
  // --force overrides an existing file, not the hold of another run, and --wait 0 gives up at
  // once. Just the start of the message is compared, since the holder's name and process number
  // follow.
  r = Lwdisk({"format", path, "--force", "--wait", "0"});
  EXPECT_EQ(r.err.find("lwdisk: " + path + ": the image is in use by another run ("), 0u) << r.err;
}

// The wording of each message is left open here; what counts is status 1 and a single line that
// starts with the program's name.
TEST(Lwdisk, UsageErrorsAreOneLineAndExitWithOne) {
  test::TempDir dir;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {},
           {"frobnicate", "x"},
           {"ls"},
           {"ls", "a", "--json", "--csv"},
           {"ls", "a", "--force"},
           {"ls", "a", "--repair"},
           {"format", "a.d88", "--type", "dsk"},
           {"format", "a.d88", "--name", "TOOLONG"},
           {"format", "a.d88", "--name", "A\x1b"},
           {"format", "a.d88", "--bogus"},
           {"convert", dir.Path("a.d88"), dir.Path("b.dsk")},
       }) {
    Result r = Lwdisk(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("lwdisk: "), 0u) << r.err;
  }
  Result help = Lwdisk({"format", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("rovak reads and writes it; it is meant for trying rovak out and for\ntests."),
            std::string::npos)
      << help.out;
}

// Compares the whole listing, because the columns line up by terminal width, not by character
// count: Ｂ４横 fills six columns and 標準 four.
TEST(Lwdisk, LsListsEachDocumentInTheTerminalsEncoding) {
  test::TempDir dir;
  std::string path = test::WriteRawImage(dir, "disk.img", test::LanwordImage(ThreeDocuments()));
  Result r = Lwdisk({"ls", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Volume     ABCD\n"
            "Documents  3\n"
            "\n"
            " No  Id          Paper   Kind  Pages  Date        Cylinders  Title\n"
            "  1  ABCD000001  Ｂ４横  標準      2  1997-12-24  2          最初の文書\n"
            "  2  ABCD000002  Ｂ４横  自由      2  1997-12-24  5,6        自由の題\n"
            "  4  ABCD000004  Ｂ４横  標準      2  1997-12-24  7          三つ目\n");
  Result sjis = Lwdisk({"ls", path}, TerminalCharset::Sjis);
  EXPECT_NE(sjis.out.find(Sjis("  4  ABCD000004  Ｂ４横  標準      2  1997-12-24  7          三つ目\n")),
            std::string::npos);

  // JSON is UTF-8 whatever the terminal takes.
  Result json = Lwdisk({"ls", "--json", path}, TerminalCharset::Sjis);
  const std::string format =
      "\"paper\": \"Ｂ４横\", \"format\": {\"paperSize\": 2, \"paperOrientation\": 2, \"writingDirection\": 2, "
      "\"topMargin\": 4, \"leftMargin\": 6, \"charsPerLine\": 36, \"linesPerPage\": 24}, \"direction\": \"vertical\"";
  // Date 091224 is year 9 of Heisei, 1988 + 9 = 1997. The free counts come from 45 slots and 73
  // document cylinders: three used slots leave 42, and cylinders 2, 5, 6 and 7 leave 69.
  EXPECT_EQ(json.out,
            "[\n{\"version\": 1, \"image\": \"" + path + "\", \"disk\": 1, \"container\": \"raw\", \"disks\": 1, "
            "\"verdict\": \"lanword\", \"verdictText\": \"a LANWORD disk\", \"damage\": [], \"repairable\": false, "
            "\"looksLike\": null, \"volume\": \"ABCD\", \"documentCount\": 3, \"freeSlots\": 42, \"freeCylinders\": 69, "
            "\"documents\": [\n"
            "  {\"index\": 1, \"slot\": 1, \"id\": \"ABCD000001\", \"title\": \"最初の文書\", \"kind\": \"standard\", "
            "\"kindText\": \"標準\", \"pages\": 2, \"date\": \"091224\", \"isoDate\": \"1997-12-24\", " + format +
            ", \"cylinders\": [2]},\n"
            "  {\"index\": 2, \"slot\": 2, \"id\": \"ABCD000002\", \"title\": \"自由の題\", \"kind\": \"free\", "
            "\"kindText\": \"自由\", \"pages\": 2, \"date\": \"091224\", \"isoDate\": \"1997-12-24\", " + format +
            ", \"cylinders\": [5, 6]},\n"
            "  {\"index\": 4, \"slot\": 4, \"id\": \"ABCD000004\", \"title\": \"三つ目\", \"kind\": \"standard\", "
            "\"kindText\": \"標準\", \"pages\": 2, \"date\": \"091224\", \"isoDate\": \"1997-12-24\", " + format +
            ", \"cylinders\": [7]}\n"
            "]}\n]\n");
}

TEST(Lwdisk, LsKeepsEachDocumentOnOneLineOfTheTerminal) {
  test::TempDir dir;
  test::FixtureDisk disk;
  // The cylinder list, with 2 to 5 as one range and its tail cut to two dots, is 17 columns wide.
  // What comes before the title then takes 69, so a width of 80 leaves 11, room for five
  // two-column characters, and 82 leaves 13, room for six.
  disk.documents = {{.slot = 1, .cylinders = {2, 3, 4, 5, 9, 11, 12, 20, 30, 40, 50, 60}, .units = 3,
                     .title = "とても長い題名の文書です"}};
  std::string path = test::WriteRawImage(dir, "disk.img", test::LanwordImage(disk));
  auto ls = [&](int columns, bool utf8) {
    std::string out, err;
    EXPECT_EQ(lwdisk::RunLwdisk({"ls", path}, out, err, utf8 ? TerminalCharset::Utf8 : TerminalCharset::Sjis, nullptr, columns), 0) << err;
    return out;
  };
  // Runs of cylinders are shortened, a long list cut; the title is cut on a
  // character's boundary, never through it.
  EXPECT_EQ(ls(80, true),
            "Volume     ABCD\n"
            "Documents  1\n"
            "\n"
            " No  Id          Paper   Kind  Pages  Date        Cylinders          Title\n"
            "  1  ABCD000001  Ｂ４横  標準      2  1997-12-24  2-5,9,11,12,20,..  とても長い\n");
  EXPECT_EQ(ls(82, true).substr(ls(82, true).rfind("  とて")), "  とても長い題\n");
  // No width, as into a pipe: nothing is cut.
  EXPECT_EQ(ls(0, true).substr(ls(0, true).rfind("  とて")), "  とても長い題名の文書です\n");
  for (int columns : {81, 60, 20, 5})
    for (bool utf8 : {false, true}) {
      std::string out = ls(columns, utf8);
      for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = out.substr(at, end - at);
        // Shift_JIS gives a full-width character two bytes and a half-width one a single byte, so
        // its byte count equals the terminal columns. UTF-8 output is converted before it is
        // measured.
        EXPECT_LE((utf8 ? Sjis(line) : line).size(), static_cast<size_t>(columns)) << line;
      }
    }
}

TEST(Lwdisk, LsJsonGivesTheDateAsAnIsoDate) {
  // A date is six digits: year of the era, month, day. Heisei year n is 1988 + n and Showa year n
  // is 1925 + n. Year 38 gives 2026, the clock's year; 39 would give 2027, so it is read as Showa,
  // 1964. Year 12 is 2000, a leap year, so 0229 stands, while year 11 is 1999 and gives null, as
  // do month 13, day 00 and a space among the digits.
  const std::pair<const char*, const char*> dates[] = {
      // Heisei years up to this one (the clock says 2026), Showa years beyond it.
      {"011224", "\"1989-12-24\""}, {"381220", "\"2026-12-20\""}, {"391231", "\"1964-12-31\""},
      {"630107", "\"1988-01-07\""}, {"120229", "\"2000-02-29\""}, {"110229", "null"},
      {"011301", "null"},          {"010100", "null"},          {"0112 4", "null"},
  };
  test::TempDir dir;
  for (auto [date, iso] : dates) {
    DiskImage image = test::LanwordImage(ThreeDocuments());
    lw::SectorPlace at = lw::IndexSlotPlace(1);
    Record r = test::RecordView(image, 1, at.head, at.sector);
    std::copy(date, date + 6, r.begin() + lw::entry::kDate);
    test::PutRecord(image, 1, at.head, at.sector, r);
    // A fixed clock keeps the border between years 38 and 39 where the table expects it, whatever
    // the day of the run.
    const FixedClock clock = ClockAt(2026, 12, 20);
    std::string out, err;
    lwdisk::RunLwdisk({"ls", "--json", test::WriteRawImage(dir, "disk.img", image)}, out, err,
                      TerminalCharset::Utf8, &clock);
    const std::string& json = out;
    EXPECT_NE(json.find("\"date\": \"" + std::string(date) + "\", \"isoDate\": " + iso + ","), std::string::npos)
        << json;
  }
}

// An escape sequence in a title, an id or the volume name would otherwise act on the terminal that
// shows the listing.
TEST(Lwdisk, LsPrintsNoControlCharacterFromTheDisk) {
  test::TempDir dir;
  DiskImage image = test::LanwordImage(ThreeDocuments());
  Record r = test::IndexRecordView(image, 1);
  const char hostile[] = "\x1b]0;pwned\x07\x1b[2J\x9b\"\\";
  std::copy(hostile, hostile + sizeof hostile - 1, r.begin() + lw::entry::kTitle);
  const char id[] = "\"\\\x1b[2J\x07xy\x9b";
  std::copy(id, id + 10, r.begin() + lw::entry::kDocumentId);
  lw::SectorPlace at = lw::IndexSlotPlace(1);
  test::PutRecord(image, 1, at.head, at.sector, r);
  Record volume = test::RecordView(image, 1, 0, 1);
  volume[lw::volume::kName] = 0x07;
  test::PutRecord(image, 1, 0, 1, volume);
  std::string path = test::WriteRawImage(dir, "disk.img", image);
  for (TerminalCharset charset : {TerminalCharset::Utf8, TerminalCharset::EucJp, TerminalCharset::Sjis})
    for (const char* json : {"--json", "--"}) {
      Result out = Lwdisk({"ls", json, path}, charset);
      ASSERT_EQ(out.status, 0);
      // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
      // comparison. 0x7F passes this test and is looked for separately.
      for (char c : out.out)
        ASSERT_TRUE(c == '\n' || static_cast<uint8_t>(c) >= 0x20) << out.out;
      EXPECT_EQ(out.out.find('\x7f'), std::string::npos);
      EXPECT_EQ(out.out.find("\xc2\x9b"), std::string::npos);  // no C1 control in UTF-8 either
    }
  std::string json = Lwdisk({"ls", "--json", path}).out;
  EXPECT_NE(json.find("\"volume\": \"?BCD\""), std::string::npos) << json;
  // The quote and the backslash are escaped for JSON, while ESC, BEL and 0x9B each turn into one
  // question mark.
  EXPECT_NE(json.find("\"id\": \"\\\"\\\\?[2J?xy?\""), std::string::npos) << json;
}

// ---- check ------------------------------------------------------------------

void EditIndex(DiskImage& image, int slot, const std::function<void(Record&)>& f) {
  // Index records lie on cylinder 1, at the head and sector that IndexSlotPlace gives. f changes a
  // copy, which reaches the image when the record is put back.
  lw::SectorPlace at = lw::IndexSlotPlace(slot);
  Record r = test::RecordView(image, 1, at.head, at.sector);
  f(r);
  test::PutRecord(image, 1, at.head, at.sector, r);
}

// The system records edited here are on cylinder 1, head 0: sector 1 is the volume record, sector
// 2 the cylinder map.
void EditSystem(DiskImage& image, int sector, const std::function<void(Record&)>& f) {
  Record r = test::RecordView(image, 1, 0, sector);
  f(r);
  test::PutRecord(image, 1, 0, sector, r);
}

// A map word is stored high byte first: 0x1C00 goes in as 1C, then 00. Unit 1 is bit 0x1000 and
// later units take the lower bits, so three units make 0x1C00 and all 13 make 0x1FFF.
void SetWord(Record& map, int c, uint16_t w) {
  map[lw::map::WordOffset(c)] = static_cast<uint8_t>(w >> 8);
  map[lw::map::WordOffset(c) + 1] = static_cast<uint8_t>(w);
}

TEST(Lwdisk, CheckFindsEachInconsistency) {
  struct Case {
    const char* name;
    std::function<void(DiskImage&)> damage;
    const char* fault;
  };
  const Case cases[] = {
      {"count", [](DiskImage& i) { EditSystem(i, 1, [](Record& r) { r[lw::volume::kDocumentCount] = 2; }); },
       "the volume record counts 2 documents, the index holds 3"},
      {"index number", [](DiskImage& i) { EditIndex(i, 4, [](Record& r) { r[0] = 9; }); },
       "index slot 4 holds a record with the index number 9"},
      {"system cylinder free", [](DiskImage& i) { EditSystem(i, 2, [](Record& r) { SetWord(r, 1, 0); }); },
       "the cylinder map marks the system cylinder free"},
      {"map word", [](DiskImage& i) { EditSystem(i, 2, [](Record& r) { SetWord(r, 2, 0x1FFF); }); },
       "the map word of cylinder 2 is 0x1FFF, the units of the document in slot 1 make 0x1C00"},
      {"map bits", [](DiskImage& i) { EditSystem(i, 2, [](Record& r) { SetWord(r, 75, 0x8000); }); },
       "the map word of cylinder 75 (0x8000) has bits beyond unit 13"},
      {"cylinder nobody owns", [](DiskImage& i) { EditSystem(i, 2, [](Record& r) { SetWord(r, 30, 0x1000); }); },
       "cylinder 30 is marked in use (0x1000) but no document lists it"},
      {"owned twice", [](DiskImage& i) { EditIndex(i, 4, [](Record& r) { r[lw::entry::kCylinderList] = 5; }); },
       "cylinder 5 belongs to the documents in slots 2 and 4"},
      {"twice in one list",
       [](DiskImage& i) { EditIndex(i, 2, [](Record& r) { r[lw::entry::kCylinderList + 1] = 5; }); },
       "cylinder 5 appears twice in the cylinder list of the document in slot 2"},
      {"system cylinder listed", [](DiskImage& i) { EditIndex(i, 1, [](Record& r) { r[lw::entry::kCylinderList] = 1; }); },
       "the document in slot 1 lists cylinder 1, the system cylinder"},
      {"cylinder off the disk",
       [](DiskImage& i) { EditIndex(i, 1, [](Record& r) { r[lw::entry::kCylinderList] = 80; }); },
       "the document in slot 1 lists cylinder 80, which is not on the disk"},
      {"no cylinder", [](DiskImage& i) { EditIndex(i, 1, [](Record& r) { r[lw::entry::kCylinderList] = 0; }); },
       "the document in slot 1 lists no cylinder"},
      {"a cylinder too many",
       [](DiskImage& i) { EditIndex(i, 1, [](Record& r) { r[lw::entry::kCylinderList + 1] = 40; }); },
       "the document in slot 1: it lists cylinder 40, which holds none of its 3 units"},
      {"broken chain", [](DiskImage& i) { test::EditUnit(i, 7, 4, [](auto& u) { u[lw::unit::kNext] = 7; }); },
       "the document in slot 4: its text unit 4 leads to unit 7, not 5"},
      {"chain not ended", [](DiskImage& i) { test::EditUnit(i, 7, 5, [](auto& u) { u[lw::unit::kNext] = 6; }); },
       "the document in slot 4: its text unit 5 leads to unit 6, not 0"},
      {"unit out of place", [](DiskImage& i) { test::EditUnit(i, 7, 4, [](auto& u) { u[lw::unit::kPrevious] = 2; }); },
       "the document in slot 4: its text unit 4 says it is unit 3"},
      {"text unit type", [](DiskImage& i) { test::EditUnit(i, 7, 3, [](auto& u) { u[lw::unit::kType] = 0x49; }); },
       "the document in slot 4: its text unit 3 has the header 49 02 04 0A 00 00"},
      {"text unit too long", [](DiskImage& i) { test::EditUnit(i, 7, 3, [](auto& u) { u[lw::unit::kLength + 1] = 4; }); },
       "the document in slot 4: its text unit 3 says it holds 1034 bytes, more than a unit"},
      {"I unit", [](DiskImage& i) { test::EditUnit(i, 2, 2, [](auto& u) { u[lw::unit::kLength] = 0; }); },
       "the document in slot 1: its I unit has the header 49 00 00 00 03 00"},
      {"directory type", [](DiskImage& i) { test::EditUnit(i, 7, 1, [](auto& u) { u[lw::unit::kType] = 0x54; }); },
       "the document in slot 4: its directory unit has the header 54 00 00 0E 00 00"},
      {"directory length", [](DiskImage& i) { test::EditUnit(i, 7, 1, [](auto& u) { u[lw::unit::kLength] = 7; }); },
       "the document in slot 4: its directory unit's length 7 names no last unit"},
      {"more units than cylinders",
       [](DiskImage& i) { test::EditUnit(i, 7, 1, [](auto& u) { u[lw::unit::kLength] = 4 * 20 - 6; }); },
       "the document in slot 4: its 20 units need 2 cylinders, its cylinder list holds 1"},
      {"directory entry", [](DiskImage& i) { test::EditUnit(i, 7, 1, [](auto& u) { u[lw::directory::EntryOffset(4) + 1] = 9; }); },
       "the document in slot 4: its directory unit has no entry for unit 4"},
      {"a free document's cylinder free", [](DiskImage& i) { EditSystem(i, 2, [](Record& r) { SetWord(r, 6, 0); }); },
       "cylinder 6 of the document in slot 2 is marked free in the map"},
      {"unreadable unit", [](DiskImage& i) { FindTrack(i, 7, 0)->sectors[8].status = 0xB0; },
       "the document in slot 4: its text unit 3 does not read: cylinder 7 head 0 sector 9 gives status 0xB0 (a CRC error in the sector's data)"},
      {"unreadable system cylinder", [](DiskImage& i) { FindTrack(i, 1, 1)->sectors.clear(); },
       "the system cylinder does not read: cylinder 1 head 1 sector 1 gives status 0xE0 (the track holds no sector at all)"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskImage image = test::LanwordImage(ThreeDocuments());
    c.damage(image);
    // D88 keeps a status for each sector, which the case of the unreadable unit needs; raw cannot
    // hold a sector with an error.
    std::string path = dir.Write("damaged.d88", FileOf(CodecOf(ImageFormat::D88), image));
    Result r = Lwdisk({"check", path});
    EXPECT_EQ(r.status, 1);
    // Looks for the fault among the lines, because one change can bring out several: with cylinder
    // 5 in slot 4's list, cylinder 7 is also in use with no owner.
    EXPECT_NE(r.out.find(path + ": " + c.fault + "\n"), std::string::npos) << r.out;
  }
}

TEST(Lwdisk, CheckPassesSoundDisksAndThoseTheProgramWrote) {
  test::TempDir dir;
  test::FixtureDisk free7;
  // The list's order counts, not the cylinder numbers: 30 units fill cylinders 9 and 12 with 13
  // each, so unit 27, the title unit, is the first on cylinder 3.
  free7.documents = {{.slot = 3, .kind = DocumentKind::Free7, .cylinders = {9, 12, 3}, .units = 30, .titleUnit = 27}};
  free7.mapWords = {{75, 0x1234}, {76, 0x1FFF}};  // the disk's own cylinders, whatever they hold
  std::vector<DiskImage> disks = {test::LanwordImage(), test::LanwordImage(ThreeDocuments()), test::LanwordImage(free7)};

  // A new document, and one written over the free document of slot 2.
  std::string text = dir.Write("memo.txt", std::string(3000, 'x') + "\r\n");
  // An empty answer after B makes a new document. With a 2 there, slot 2 is written over, which
  // takes more answers.
  for (const char* keys : {"B\r\ry", "B2\ryy\ry"}) {
    test::DiskRun run(test::LanwordImage(ThreeDocuments()), keys);
    ASSERT_EQ(run.RunToEnd({text}), 0) << keys << "\n" << run.console.output();
    disks.push_back(run.device.image());
  }
  for (size_t i = 0; i < disks.size(); ++i) {
    std::string path = dir.Write("sound.img", FileOf(CodecOf(ImageFormat::Raw), disks[i]));
    Result r = Lwdisk({"check", path});
    EXPECT_EQ(r.status, 0) << i << "\n" << r.out;
    EXPECT_EQ(r.out, path + ": the tables agree\n");
  }
}

// ---- convert ----------------------------------------------------------------

TEST(Lwdisk, CheckJudgesAFreeDocumentByItsCylindersAlone) {
  // Free and free-7 documents laid out as their own: no directory unit, no
  // I unit, no standard chain; only the title unit at its place.
  test::FixtureDisk disk;
  // Slot 1 is standard and the other two are free kinds, so check has to choose its rules for each
  // document by its kind, not once for the disk.
  disk.documents = {{.slot = 1, .cylinders = {2}},
                    {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14,
                     .standardUnits = false},
                    {.slot = 3, .kind = DocumentKind::Free7, .cylinders = {9}, .units = 7, .titleUnit = 5,
                     .standardUnits = false}};
  test::TempDir dir;
  const std::string path = dir.Write("free.img", FileOf(CodecOf(ImageFormat::Raw), test::LanwordImage(disk)));
  Result r = Lwdisk({"check", path});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, path + ": the tables agree\n");
}

// ThreeDocuments, a standard document over cylinders 10 and 12 and a free-7
// document of its own layout on cylinder 20.
test::FixtureDisk FiveDocuments() {
  // Sixteen units fill cylinder 10 with 13 and put three on 12, so their map words are 0x1FFF and
  // 0x1C00. New documents go at the end, because a test below reaches slot 4 as documents[2].
  test::FixtureDisk disk = ThreeDocuments();
  disk.documents.push_back({.slot = 5, .cylinders = {10, 12}, .units = 16});
  disk.documents.push_back(
      {.slot = 9, .kind = DocumentKind::Free7, .cylinders = {20}, .units = 9, .titleUnit = 4, .standardUnits = false});
  return disk;
}

TEST(Lwdisk, CheckRepairRebuildsTheCountAndTheMapFromTheIndex) {
  struct Case {
    const char* what;
    std::function<void(test::FixtureDisk&)> damage;
  } cases[] = {
      {"a zeroed map", [](test::FixtureDisk& d) { d.zeroedMap = true; }},
      {"a wrong count, a lost word, a word no document owns", [](test::FixtureDisk& d) {
         // Each word takes another way through the repair: cylinder 12 belongs to a standard
         // document, 20 to a free-7 one, and 30 to none.
         d.documentCount = 9;
         d.mapWords = {{12, 0}, {30, 0x1000}, {20, 0}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FixtureDisk sound = FiveDocuments(), damaged = FiveDocuments();
    c.damage(damaged);
    const DiskImage before = test::LanwordImage(damaged);
    test::TempDir dir;
    const std::string path = dir.Write("disk.d88", FileOf(CodecOf(ImageFormat::D88), before));
    EXPECT_EQ(Lwdisk({"check", path}).status, 1);

    Result r = Lwdisk({"check", path, "--repair"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(path + ": the tables agree now\n"), std::string::npos) << r.out;
    // A second run reads the file afresh, so it shows that the repair reached the image and not
    // just the report.
    Result again = Lwdisk({"check", path});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out, path + ": the tables agree\n");

    const DiskImage after = CodecOf(ImageFormat::D88).decode(test::ReadFile(path));
    // Repair may change just the volume record and the map, sectors 1 and 2. The index, from which
    // it rebuilds them, and the documents must stay as they were.
    for (const test::Address& a : test::DifferingSectors(before, after))
      EXPECT_TRUE(a.cylinder == 1 && a.head == 0 && a.sector <= 2) << test::ToString(a);
    EXPECT_EQ(test::DocumentCount(after), 5);
    // Standard documents get the words their units make; a free kind's lost
    // word marks its whole cylinder; cylinder 30 is free again.
    const DiskImage model = test::LanwordImage(sound);
    for (int cylinder : {2, 7, 10, 12}) EXPECT_EQ(test::MapWord(after, cylinder), test::MapWord(model, cylinder));
    EXPECT_NE(test::MapWord(after, 5), 0);
    // The nine units of slot 9 would make 0x1FF0 in a standard document. This one has no directory
    // to count them by, so all 13 are marked.
    EXPECT_EQ(test::MapWord(after, 20), 0x1FFF);
    EXPECT_EQ(test::MapWord(after, 30), 0);
    EXPECT_NE(test::MapWord(after, 1), 0);
  }
}

// A zeroed map alone can be rebuilt, as the test above shows. With cylinder 5 claimed twice the
// index no longer says who owns it, so the file must stay byte for byte as it was.
TEST(Lwdisk, CheckRepairTouchesNothingWhenTwoRecordsClaimACylinder) {
  test::FixtureDisk disk = FiveDocuments();
  disk.zeroedMap = true;
  disk.documents[2].listedCylinders = {7, 5};  // slot 4 lists the free document's cylinder 5 as well
  test::TempDir dir;
  const std::string path = dir.Write("disk.img", FileOf(CodecOf(ImageFormat::Raw), test::LanwordImage(disk)));
  const std::vector<uint8_t> bytes = test::ReadFile(path);
  Result r = Lwdisk({"check", path, "--repair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(path + ": nothing repaired: cylinder 5 belongs to the documents in slots 2 and 4\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(test::ReadFile(path), bytes);
}

TEST(Lwdisk, ConvertBetweenEveryPairKeepsEverySectorsData) {
  test::TempDir dir;
  DiskImage source = test::LanwordImage(ThreeDocuments());
  FindTrack(source, 40, 1)->sectors[3].deleted = true;  // a deleted mark, which every format but raw keeps
  for (const ImageCodec& a : ImageCodecs())
    for (const ImageCodec& b : ImageCodecs()) {
      const char *from = a.name, *to = b.name;
      SCOPED_TRACE(std::string(from) + " to " + to);
      DiskImage image = source;
      // Raw has no place for the mark, and convert refuses such a sector, so the mark is cleared
      // for pairs with raw on either side.
      if (a.format == ImageFormat::Raw || b.format == ImageFormat::Raw) FindTrack(image, 40, 1)->sectors[3].deleted = false;
      std::string in = FileOf(dir, "in", from);
      ReplaceFile(in, FileOf(Codec(from), image));
      std::string out = FileOf(dir, "out", to);
      // convert does not replace a file without --force, and an earlier pair may have left its
      // output under the same name.
      std::remove(out.c_str());
      Result r = Lwdisk({"convert", in, out});
      ASSERT_EQ(r.status, 0) << r.err;
      ImageDevice was(Codec(from).decode(test::ReadFile(in)));
      ImageDevice now(Codec(to).decode(test::ReadFile(out)));
      for (int c = 0; c < kCylinders; ++c)
        for (int h = 0; h < kHeads; ++h)
          for (int s = 1; s <= kSectorsPerTrack; ++s) {
            // The buffers must fit the track's sectors: track 0.0 is FM with 128 bytes each, while
            // a track such as 3.0 has 256.
            Density d = TrackDensity(c, h);
            std::vector<uint8_t> a(SectorBytes(d)), b(SectorBytes(d));
            // Compares what the reads return as well as their bytes. Inside this loop a and b are
            // the buffers, not the codecs.
            ASSERT_EQ(was.Read({c, h, s}, d, a), now.Read({c, h, s}, d, b)) << c << "." << h << "." << s;
            ASSERT_EQ(a, b) << c << "." << h << "." << s;
          }
      EXPECT_EQ(Lwdisk({"check", out}).status, 0);
    }
}

TEST(Lwdisk, ConvertRefusesWhatTheTargetCannotHoldAndWritesNothing) {
  test::TempDir dir;
  DiskImage crc = test::LanwordImage();
  // sectors counts from 0 and the messages from 1, so index 4 is the sector 5 they name.
  FindTrack(crc, 3, 0)->sectors[4].status = 0xA0;  // an ID CRC error: IMD records only data errors
  DiskImage deleted = test::LanwordImage();
  FindTrack(deleted, 3, 0)->sectors[4].deleted = true;
  DiskImage extra = test::LanwordImage();
  extra.tracks.push_back({79, 0, {FindTrack(extra, 2, 0)->sectors[0]}});
  struct Case {
    DiskImage* image;
    const char* to;
    const char* fault;
  } cases[] = {
      {&crc, "imd", "imd cannot hold track 3.0 sector 5 as it is (status 0xA0, 256 bytes)"},
      {&crc, "raw", "raw cannot hold track 3.0 sector 5 as it is (status 0xA0, 256 bytes)"},
      {&deleted, "raw", "raw cannot hold track 3.0 sector 5 as it is (status 0x10, 256 bytes)"},
      {&extra, "raw", "raw has no place for track 79.0 sector 1"},
  };
  // One source path serves every case. After the loop it still holds the last one, the image with
  // the extra track, which the conversions below use, so that case must stay last.
  std::string in = dir.Path("in.d88");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ReplaceFile(in, FileOf(CodecOf(ImageFormat::D88), *c.image));
    std::string out = FileOf(dir, "out", c.to);
    Result r = Lwdisk({"convert", in, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lwdisk: " + out + ": " + c.fault + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The extra track fits D88 and IMD.
  EXPECT_EQ(Lwdisk({"convert", in, dir.Path("out.imd")}).status, 0);
  EXPECT_EQ(Lwdisk({"convert", dir.Path("out.imd"), dir.Path("out.d88")}).status, 0);
  EXPECT_EQ(Lwdisk({"convert", dir.Path("out.imd"), dir.Path("out.d88")}).err,
            "lwdisk: " + dir.Path("out.d88") + ": the file exists (--force replaces it)\n");
  // Even --force does not let a file be converted onto itself.
  EXPECT_EQ(Lwdisk({"convert", in, in, "--force"}).err, "lwdisk: " + in + ": the same file as " + in + "\n");
}

}  // namespace
}  // namespace rovak
