// lwdisk cat and get over disks the library's own writer filled.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/charset.h"
#include "base/sha256.h"
#include "convert/document_writer.h"
#include "convert/text_loader.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "image/codecs.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using Result = test::LwdiskResult;
using test::Lwdisk;

// The names get gives an image's files: its stem and six hex digits of its whole path's hash.
std::string Prefix(const std::string& image, const std::string& stem) {
  // canonical resolves links and relative parts and throws when the path does not exist, so the
  // image has to be written before its prefix is asked for. Two images with the same stem in
  // different folders differ only in the hash digits.
  return stem + "-" + Sha256Hex(std::filesystem::canonical(image).string()).substr(0, 6);
}

std::string FileText(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Texts as a user's files hold them (UTF-8 here, written in Shift-JIS with CR LF).
const std::vector<std::string>& Texts() {
  // Built once and shared by reference. Tests pick texts by position, and text i is written as
  // document i + 1, so reordering the list breaks checks such as the cylinder count of document 4
  // and the wraps of document 3.
  static const std::vector<std::string> texts = [] {
    std::string longLine;  // 200 half-width columns: wraps twice at 40 characters a line
    for (int i = 0; i < 200; ++i) longLine += static_cast<char>('0' + i % 10);
    std::string manyUnits;  // about 33 text units: three cylinders
    // Counting from 1000 keeps each number at four digits, so each line takes 17 bytes in
    // Shift-JIS and 19 with its CR LF: 15,200 bytes in all.
    for (int i = 0; i < 800; ++i) manyUnits += "行" + std::to_string(1000 + i) + " ｶﾅ ab 漢字\n";
    return std::vector<std::string>{
        "かなと漢字、ASCII text, 3月と10月。\n二行目\n\n",
        "ﾊﾝｶｸｶﾀｶﾅ ｱｲｳｴｵ\n",
        longLine + "\n" + longLine.substr(0, 80) + "\n",
        manyUnits,
        "",
        "最後の行に改行なし",
    };
  }();
  return texts;
}

// Expects bare line feeds: a CR LF already in the text would come out as CR CR LF. Working byte by
// byte is sound on UTF-8, where a line feed byte never occurs inside a longer character.
std::string Crlf(const std::string& text) {
  std::string s;
  for (char c : text) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return s;
}

// A blank disk with each text written as document 1, 2, ... by the library's writer.
DiskImage WrittenDisk(const std::vector<std::string>& texts) {
  ImageDevice device(test::LanwordImage());
  FixedClock clock = ClockAt(1989, 4, 1);
  std::vector<uint8_t> buffer(kTextBufferSize);
  for (size_t i = 0; i < texts.size(); ++i) {
    // The buffer is filled anew for each text, and source.text points into it, so it must stay
    // untouched until WriteDocument returns. Whole makes sure that the text was not cut before it
    // reached the disk.
    EXPECT_EQ(LoadText(Sjis(Crlf(texts[i])), TextEncoding::Sjis, buffer.data()).load, TextLoad::Whole);
    // Each document gets a new session that reads the volume again from the one shared device, so
    // it starts from the disk as the previous write left it.
    DiskSession disk;
    disk.device = &device;
    ReadVolumeInfo(disk);
    DocumentSource source;
    source.format = {.paperSize = 1, .paperOrientation = 1, .writingDirection = 1, .topMargin = 1,
                     .leftMargin = 1, .charsPerLine = 40, .linesPerPage = 30};
    // The title is four Shift-JIS bytes and 36 blanks, 40 bytes together. The copy below goes by
    // this string's length, so the two must be changed together with the field.
    std::string title = Sjis("文書") + std::string(36, ' ');
    std::copy(title.begin(), title.end(), source.format.title);
    source.text = buffer.data();
    source.targetIndexNumber = static_cast<int16_t>(i + 1);
    ConversionState conversion;
    EXPECT_EQ(WriteDocument(disk, conversion, source, clock), WriteOutcome::Written);
  }
  return device.image();
}

TEST(LwdiskCat, TheTextFollowsTheEncodingAndAtATerminalTheLocale) {
  test::TempDir dir;
  const std::string path = test::WriteRawImage(dir, "disk.img", test::LanwordImage());
  const std::string text = dir.Write("memo.txt", std::string("日本\n"));
  ASSERT_EQ(Lwdisk({"put", path, text}).status, 0);
  // The same two characters and line feed in three encodings. No two of the strings are equal, so
  // a wrong choice of encoding cannot pass.
  const std::string utf8 = "日本\n", sjis = "\x93\xFA\x96\x7B\n", euc = "\xC6\xFC\xCB\xDC\n";
  struct Case {
    std::vector<std::string> options;
    TerminalCharset terminal;
    bool toTerminal;
    std::string out;
  } cases[] = {
      {{}, TerminalCharset::EucJp, false, utf8},  // a pipe stays UTF-8
      {{}, TerminalCharset::EucJp, true, euc},    // a terminal takes the locale's
      {{}, TerminalCharset::Sjis, true, sjis},
      {{"--encoding", "euc-jp"}, TerminalCharset::Utf8, false, euc},
      {{"--encoding", "sjis"}, TerminalCharset::EucJp, true, sjis},
      {{"--encoding", "utf-8"}, TerminalCharset::EucJp, true, utf8},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"cat", path, "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string out, err;
    // RunLwdisk is called directly because each case sets the terminal's charset and whether the
    // output goes to a terminal.
    EXPECT_EQ(lwdisk::RunLwdisk(args, out, err, c.terminal, nullptr, 80, {}, c.toTerminal), 0) << err;
    EXPECT_EQ(out, c.out) << args.size() << " " << c.toTerminal;
  }
  // grep's lines too follow --encoding.
  std::string out, err;
  // The terminal charset is UTF-8 here, so EUC-JP bytes in the output can come only from the
  // option. The pattern itself is given in UTF-8 and still has to match.
  EXPECT_EQ(lwdisk::RunLwdisk({"grep", "-n", "--encoding", "euc-jp", "日", path}, out, err, TerminalCharset::Utf8), 0)
      << err;
  EXPECT_NE(out.find(":1:" + euc), std::string::npos) << out;
  // get writes files: UTF-8 unless told, whatever the terminal.
  ASSERT_EQ(Lwdisk({"get", path, "-d", dir.Path(""), "--encoding", "euc-jp", "-q"}).status, 0);
  EXPECT_EQ(test::ReadFile(dir.Path(Prefix(path, "disk") + "-01.txt")), std::vector<uint8_t>(euc.begin(), euc.end()));
}

TEST(LwdiskCat, GivesBackEachTextTheWriterWrote) {
  test::TempDir dir;
  const auto& texts = Texts();
  DiskImage image = WrittenDisk(texts);
  // The long text takes three cylinders.
  const Record record = test::IndexRecordView(image, 4);
  // The record lists one cylinder number a byte, with zero after the last. A third entry that is
  // set and a fourth that is zero therefore mean exactly three cylinders.
  EXPECT_NE(record[lw::entry::kCylinderList + 2], 0);
  EXPECT_EQ(record[lw::entry::kCylinderList + 3], 0);
  std::string path = test::WriteRawImage(dir, "disk.img", image);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i + 1);
    Result r = Lwdisk({"cat", path, std::to_string(i + 1)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The disk was written from CR LF text and cat gives bare line feeds, so the output is
    // compared with the text as it was before Crlf. The empty document gives nothing, and the last
    // one gains no line feed at its end.
    EXPECT_EQ(r.out, texts[i]);
    EXPECT_EQ(Lwdisk({"cat", "--encoding", "sjis", path, std::to_string(i + 1)}).out, Sjis(texts[i]));
  }
  // Several at once, one after the other; the wraps kept where the width made them.
  EXPECT_EQ(Lwdisk({"cat", path, "2", "1"}).out, texts[1] + texts[0]);
  const std::string& line = texts[2];
  // Forty full-width characters are 80 half-width columns, so 200 digits split into 80, 80 and 40.
  // The second line fills its 80 exactly and wraps, which leaves its own line feed on an empty
  // line: hence the two line feeds at the end.
  EXPECT_EQ(Lwdisk({"cat", "--wraps", path, "3"}).out,
            line.substr(0, 80) + "\n" + line.substr(80, 80) + "\n" + line.substr(160, 40) + "\n" +
                line.substr(0, 80) + "\n\n");

  // Ranges, lists and all; no number at all gives every document too.
  std::string every;
  for (const std::string& t : texts) every += t;
  EXPECT_EQ(Lwdisk({"cat", path, "5-6,1"}).out, texts[4] + texts[5] + texts[0]);
  EXPECT_EQ(Lwdisk({"cat", path, "all"}).out, every);
  EXPECT_EQ(Lwdisk({"cat", path}).out, every);
  // Only document 6 of the range exists. Its text still comes out, each missing number gets its
  // own message, and the status turns to 1.
  const Result missing = Lwdisk({"cat", path, "6-8"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, texts[5]);
  EXPECT_EQ(missing.err, "lwdisk: " + path + ": no document 7\nlwdisk: " + path + ": no document 8\n");

  // The real program writes the same bytes to its standard output.
  std::string command = std::string(ROVAK_LWDISK_BINARY) + " cat --encoding=sjis " + path + " 1 6";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // The pipe is read to its end before pclose, which waits for the program and returns a wait
  // status. WEXITSTATUS takes the exit code out of it.
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0);
  EXPECT_EQ(out, Sjis(texts[0] + texts[5]));
}

// The runs below share one output folder, and each relies on the files the earlier ones left
// there, so their order matters.
TEST(LwdiskGet, WritesEveryDocumentAsCatGivesItAndReplacesNothingUnasked) {
  test::TempDir dir;
  const auto& texts = Texts();
  std::filesystem::create_directories(dir.Path("a"));
  std::filesystem::create_directories(dir.Path("b"));
  std::filesystem::create_directories(dir.Path("out"));
  std::string a = test::WriteRawImage(dir, "a/disk.img", WrittenDisk(texts));
  DiskImage second = WrittenDisk({"二枚目\n"});
  std::string b = dir.Write("b/disk.d88", FileOf(CodecOf(ImageFormat::D88), second));
  std::string out = dir.Path("out");

  Result r = Lwdisk({"get", a, b, "-d", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pa = out + "/" + Prefix(a, "disk"), pb = out + "/" + Prefix(b, "disk");
  ASSERT_NE(pa, pb);  // two images of one name never share names
  std::string lines;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The literal zero matches the two-digit numbers in the file names only while there are fewer
    // than ten texts.
    std::string file = pa + "-0" + std::to_string(i + 1) + ".txt";
    lines += file + ": document " + std::to_string(i + 1) + " of " + a + "\n";
    EXPECT_EQ(FileText(file), Lwdisk({"cat", a, std::to_string(i + 1)}).out) << file;
  }
  lines += pb + "-01.txt: document 1 of " + b + "\n";
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(FileText(pb + "-01.txt"), "二枚目\n");
  // Six files from the first image and one from the second. A temporary file left in the folder
  // would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 7);  // no file left behind
  struct stat st {};
  ASSERT_EQ(::stat((pa + "-01.txt").c_str(), &st), 0);
  // umask can be read only by setting it, so the lambda sets it to 0 and puts the old value
  // straight back. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
  // The document's date, 1989-04-01, at local midnight.
  std::tm date{};
  // tm_year counts from 1900 and tm_mon from 0, so 89 and 3 mean April 1989, the date
  // WrittenDisk's clock gives. The -1 leaves it to mktime whether summer time holds.
  date.tm_year = 89, date.tm_mon = 3, date.tm_mday = 1, date.tm_isdst = -1;
  EXPECT_EQ(st.st_mtime, std::mktime(&date));

  // The second image alone, in a later run, takes the same names.
  r = Lwdisk({"get", b, "-d", out, "--force"});
  EXPECT_EQ(r.out, pb + "-01.txt: document 1 of " + b + "\n");

  // Again: every file exists, none is replaced, and the status says so.
  dir.Write("out/" + Prefix(a, "disk") + "-01.txt", std::string("mine"));
  r = Lwdisk({"get", a, b, "-d", out, "--encoding", "sjis"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("lwdisk: " + pa + "-01.txt: the file exists (--force replaces it, --skip-existing leaves it)\n"),
            std::string::npos);
  // One line for each of the seven files: the first refusal does not stop the run.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 7);
  EXPECT_EQ(FileText(pa + "-01.txt"), "mine");
  // --skip-existing leaves the same ones and says the one that differs.
  r = Lwdisk({"get", a, b, "-d", out, "--skip-existing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0 written, 6 already there, 0 partial, 1 not written\n");
  EXPECT_EQ(r.err, "lwdisk: " + pa + "-01.txt: the file exists and differs; left as it is\n");
  r = Lwdisk({"get", a, b, "-d", out, "--encoding", "sjis", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileText(pa + "-01.txt"), Sjis(texts[0]));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 7);
}

TEST(LwdiskGet, ReadsEveryDiskOfAD88FileThatHoldsSeveral) {
  test::TempDir dir;
  DiskImage first = WrittenDisk({"一枚目\n"}), second = WrittenDisk({"二枚目\n", "三\n"});
  std::vector<uint8_t> file = FileOf(CodecOf(ImageFormat::D88), first);
  const std::vector<uint8_t>& more = FileOf(CodecOf(ImageFormat::D88), second);
  // A D88 file of several disks is their images one after the other, so appending the second makes
  // it disk 2.
  file.insert(file.end(), more.begin(), more.end());
  std::string path = dir.Write("pair.d88", file);

  EXPECT_EQ(Lwdisk({"cat", path, "1"}).err, "lwdisk: " + path + " holds 2 disks: say which with --disk N\n");
  EXPECT_EQ(Lwdisk({"cat", path, "2", "--disk", "2"}).out, "三\n");
  std::filesystem::create_directories(dir.Path("out"));
  const std::string out = dir.Path("out");
  // Without --disk, get takes both disks where cat refuses to choose, and the names gain -d1 and
  // -d2 to keep the two documents 1 apart.
  Result r = Lwdisk({"get", path, "-d", out});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string p = out + "/" + Prefix(path, "pair");
  EXPECT_EQ(r.out, p + "-d1-01.txt: document 1 of " + path + " disk 1\n" +
                       p + "-d2-01.txt: document 1 of " + path + " disk 2\n" +
                       p + "-d2-02.txt: document 2 of " + path + " disk 2\n");
  EXPECT_EQ(FileText(p + "-d2-01.txt"), "二枚目\n");
  EXPECT_EQ(Lwdisk({"get", path, "-d", out, "--disk", "2", "--force"}).out,
            p + "-d2-01.txt: document 1 of " + path + " disk 2\n" +
                p + "-d2-02.txt: document 2 of " + path + " disk 2\n");
}

// Three documents: a standard one on cylinder 2 (unit 3), a free one on 5 and
// 6, and a standard one of units 3 to 5 on cylinder 7. Each text unit holds a
// line start, "本文" and its number in full-width digits.
test::FixtureDisk ThreeDocuments() {
  // Slot 3 stays empty, which gives the tests a missing document number between two that exist.
  test::FixtureDisk disk;
  disk.documents = {
      {.slot = 1, .cylinders = {2}},
      {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14},
      {.slot = 4, .cylinders = {7}, .units = 5},
  };
  return disk;
}

TEST(LwdiskCat, SaysWhatItCouldNotReadAndGoesOnWithTheRest) {
  struct Case {
    const char* name;
    std::function<void(DiskImage&)> damage;
    const char* read;   // document 4's text as far as it reads
    const char* fault;  // after "document 4 breaks off: its "
  };
  // A unit's header starts with its type, the previous unit and the next one. In the first case
  // unit 4 names 7 as its next where 5 follows, so reading stops there with only unit 3's text
  // given.
  const Case cases[] = {
      {"bad header", [](DiskImage& i) { test::EditUnit(i, 7, 4, [](auto& u) { u[lw::unit::kNext] = 7; }); }, "本文０３",
       "text unit 4 has the header 54 03 07 0A 00 00"},
      {"unreadable", [](DiskImage& i) { FindTrack(i, 7, 0)->sectors[16].status = 0xB0; }, "本文０３本文０４",
       "text unit 5 does not read: cylinder 7 head 0 sector 17 gives status 0xB0 (a CRC error in the sector's data)"},
      {"cylinder off the disk",
       [](DiskImage& i) {
         // The index record is read, changed and put back on cylinder 1. Its first listed cylinder
         // becomes one the disk does not have, so the document fails at its first unit and gives
         // no text.
         lw::SectorPlace at = lw::IndexSlotPlace(4);
         Record r = test::RecordView(i, 1, at.head, at.sector);
         r[lw::entry::kCylinderList] = 80;
         test::PutRecord(i, 1, at.head, at.sector, r);
       },
       "", "text unit 3 would lie on cylinder 80, which is not on the disk"},
      {"beyond the list",
       [](DiskImage& i) {
         // Unit 5, once the last, now leads on to 6, and units 6 to 13 are given headers that
         // chain correctly. Their zero bodies add no text, so the fault appears only when unit 13
         // names 14, past the single listed cylinder.
         test::EditUnit(i, 7, 5, [](auto& u) { u[lw::unit::kNext] = 6; });
         for (int u = 6; u <= 13; ++u)
           test::EditUnit(i, 7, u, [u](auto& v) { v = {lw::unit::kTextType, uint8_t(u - 1), uint8_t(u + 1), 0, 0, 0}; v.resize(1024); });
       },
       "本文０３本文０４本文０５", "text unit 14 lies beyond its cylinder list"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new image, so one case's damage does not reach the next.
    DiskImage image = test::LanwordImage(ThreeDocuments());
    c.damage(image);
    std::string path = dir.Write("disk.d88", FileOf(CodecOf(ImageFormat::D88), image));
    Result r = Lwdisk({"cat", path, "1", "2", "4"});
    EXPECT_EQ(r.status, 1);
    // Document 1 ends without a line feed, so document 4's text follows it directly. The refused
    // document 2 adds nothing between them.
    EXPECT_EQ(r.out, std::string("本文０３") + c.read);
    EXPECT_EQ(r.err, "lwdisk: " + path +
                         ": document 2 is a free document, whose units lwdisk cannot lay out as a text\n"
                         "lwdisk: " + path + ": document 4 breaks off: its " + c.fault +
                         "; what came before it is only part of the text\n");
  }
}

TEST(LwdiskGet, WritesTheDocumentsThatReadAndNamesTheOthers) {
  test::TempDir dir;
  DiskImage image = test::LanwordImage(ThreeDocuments());
  test::EditUnit(image, 7, 4, [](auto& u) { u[lw::unit::kNext] = 7; });
  std::string path = dir.Write("disk.d88", FileOf(CodecOf(ImageFormat::D88), image));
  std::filesystem::create_directories(dir.Path("out"));
  std::string out = dir.Path("out");
  // The missing image comes last, and its message is expected after those of the image that was
  // read. The options may stand before the images.
  Result r = Lwdisk({"get", "-d", out, path, dir.Path("missing.d88")});
  EXPECT_EQ(r.status, 1);
  const std::string p = out + "/" + Prefix(path, "disk");
  EXPECT_EQ(r.out, p + "-01.txt: document 1 of " + path + "\n");
  const std::string freeLine =
      "lwdisk: " + path + ": document 2 is a free document, whose units lwdisk cannot lay out as a text\n";
  const std::string broken = "lwdisk: " + path + ": document 4 breaks off: its text unit 4 has the header 54 03 07 0A 00 00";
  EXPECT_EQ(r.err, freeLine + broken + "; not written (--partial writes what reads)\n" +
                       "lwdisk: " + dir.Path("missing.d88") + ": no such file\n");
  EXPECT_EQ(FileText(p + "-01.txt"), "本文０３");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);

  // --partial writes the broken one as far as it reads, under a name that says so, and counts it.
  r = Lwdisk({"get", "-d", out, path, "--partial", "--skip-existing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, p + "-04-partial.txt: document 4 of " + path + "\n1 written, 1 already there, 1 partial, 1 not written\n");
  EXPECT_EQ(r.err, freeLine + broken + "; written as far as it reads\n");
  EXPECT_EQ(FileText(p + "-04-partial.txt"), "本文０３");

  EXPECT_EQ(Lwdisk({"get", path, "-d", dir.Path("nowhere")}).err, "lwdisk: " + dir.Path("nowhere") + ": no such folder\n");
  // Each of these is refused as a wrong command line: a number with a blank before it, zero, a
  // word, an unknown encoding, an option the command does not take, and no image at all. Each
  // message must end by pointing to --help.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"cat", path, " 1"},
           {"cat", path, "0"},
           {"cat", path, "x1"},
           {"cat", path, "1", "--encoding", "latin1"},
           {"cat", path, "1", "--force"},
           {"get"},
           {"get", path, "--json"},
       }) {
    Result u = Lwdisk(args);
    EXPECT_EQ(u.status, 1);
    EXPECT_EQ(u.err.find("lwdisk: "), 0u) << u.err;
    EXPECT_NE(u.err.find(" --help)\n"), std::string::npos) << u.err;
  }
  EXPECT_EQ(Lwdisk({"cat", path, "3"}).err, "lwdisk: " + path + ": no document 3\n");
}

}  // namespace
}  // namespace rovak
