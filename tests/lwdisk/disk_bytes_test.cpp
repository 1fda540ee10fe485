// Every field a disk gives to a terminal goes through one filter: a crafted
// disk with control characters in each of them, through every command.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "docdisk/layout.h"
#include "image/codecs.h"
#include "host/rovak_main.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

// Each starts a sequence that retitles the window, rings, moves the cursor or
// is a C1 control once read as Latin-1 or UTF-8.
constexpr char kTitle[] = "\x1b]0;PWN\x07\x1b[99;99H\x9b\x7f\x01 abcdefghijklmnopqrstuvwxyz";  // 40 bytes kept
constexpr char kId[] = "\x1b]2;X\x07\x9b\x7f\x01Z";
constexpr char kPaper[] = "\x1b]\x07\x9b\x7f\x01";
constexpr char kDate[] = "\x1b]\x07\x01\x7f\x9b";
constexpr char kVolume[] = "\x1b]\x07\x9b";

void Put(Record& r, int at, const char* bytes, size_t size) { std::copy(bytes, bytes + size, r.begin() + at); }

// Two standard documents whose every field from the index record holds
// control characters, on a disk whose volume name does too, with a count that
// the index does not bear out (so that a repair has something to say).
DiskImage CraftedDisk() {
  test::FixtureDisk fixture;
  fixture.documents = {{.slot = 1, .cylinders = {2}}, {.slot = 3, .cylinders = {4}}};
  fixture.documentCount = 5;
  DiskImage image = test::LanwordImage(fixture);
  for (int slot : {1, 3}) {
    const lw::SectorPlace at = lw::IndexSlotPlace(slot);
    Record r = test::RecordView(image, lw::kSystemCylinder, at.head, at.sector);
    Put(r, lw::entry::kTitle, kTitle, lw::entry::kTitleSize);
    Put(r, lw::entry::kDocumentId, kId, lw::entry::kDocumentIdSize);
    Put(r, lw::entry::kPaper, kPaper, sizeof kPaper - 1);
    Put(r, lw::entry::kDate, kDate, lw::entry::kDateSize);
    test::PutRecord(image, lw::kSystemCylinder, at.head, at.sector, r);
  }
  Record volume = test::RecordView(image, lw::kSystemCylinder, 0, 1);
  Put(volume, lw::volume::kName, kVolume, lw::volume::kNameSize);
  test::PutRecord(image, lw::kSystemCylinder, 0, 1, volume);
  image.name = kTitle;  // a D88 file's name field
  image.comment = std::string(kTitle) + "\r\n";  // an IMD file's comment
  return image;
}

// What reached the terminal holds no control character but the line feed,
// and no C1 control in UTF-8.
void ExpectNoControls(const std::string& text, const std::string& what) {
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    ASSERT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F)) << what << ":\n" << text;
  }
  for (size_t at = 0; (at = text.find('\xc2', at)) != std::string::npos; ++at)
    ASSERT_FALSE(at + 1 < text.size() && static_cast<uint8_t>(text[at + 1]) < 0xA0) << what << ":\n" << text;
}

TEST(DiskBytes, NoLwdiskCommandPrintsAControlCharacterFromTheDisk) {
  test::TempDir dir;
  const DiskImage crafted = CraftedDisk();
  const std::string text = dir.Write("memo.txt", std::string("ab\n"));
  std::filesystem::create_directory(dir.Path("got"));
  struct Case {
    const char* format;
    std::vector<std::string> args;  // IMAGE stands for the image, a fresh copy for each
  };
  const Case cases[] = {
      {"d88", {"ls", "IMAGE"}},
      {"d88", {"ls", "--json", "IMAGE"}},
      {"d88", {"info", "IMAGE"}},
      {"imd", {"info", "IMAGE"}},
      {"d88", {"cat", "IMAGE", "1", "3"}},
      {"d88", {"get", "-d", dir.Path("got"), "--force", "IMAGE"}},
      {"d88", {"check", "IMAGE"}},
      {"d88", {"check", "--repair", "IMAGE"}},
      {"d88", {"put", "IMAGE", text}},
      {"d88", {"put", "--index", "3", "IMAGE", text}},
      {"d88", {"rm", "IMAGE", "1", "3"}},
      {"d88", {"convert", "IMAGE", dir.Path("out.img"), "--force"}},
      {"d88", {"print", "IMAGE", "-o", dir.Path("out.pdf")}},
      {"d88", {"imgcfg", "IMAGE"}},
      {"d88", {"protect", "IMAGE", "on"}},
  };
  // A second disk in the file: the listing then names each disk by its name field.
  std::vector<uint8_t> twoDisks = FileOf(*CodecByName("d88"), crafted);
  twoDisks.insert(twoDisks.end(), twoDisks.begin(), twoDisks.end());
  for (const Case& c : cases)
    for (bool several : {false, true}) {
      if (several && c.format != std::string("d88")) continue;
      const std::string image = dir.Write(std::string("disk.") + c.format,
                                          several ? twoDisks : FileOf(*CodecByName(c.format), crafted));
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a == "IMAGE") a = image;
      for (TerminalCharset charset : {TerminalCharset::Utf8, TerminalCharset::EucJp, TerminalCharset::Sjis}) {
        const test::LwdiskResult r = test::Lwdisk(args, charset);
        const std::string what = c.args[0] + " " + c.args[1] + (several ? ", two disks" : "");
        ExpectNoControls(r.out, what);
        ExpectNoControls(r.err, what);
        // Read again from the same bytes each time.
        dir.Write(std::string("disk.") + c.format, several ? twoDisks : FileOf(*CodecByName(c.format), crafted));
      }
    }
}

TEST(DiskBytes, TheProgramShowsNoControlCharacterFromTheDisk) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", FileOf(*CodecByName("d88"), CraftedDisk()));
  const std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  // The selection list, then a new document's form and its writing; then the
  // document overwritten, whose title the form shows.
  for (const char* keys : {"B\r\ry", "B1\ry\r\r"}) {
    SCOPED_TRACE(keys);
    const int in = ::open(dir.Write("keys", std::string(keys)).c_str(), O_RDONLY);
    const int out = ::open(dir.Path("screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    RovakMain({"--charset", "utf-8", "--drive", "B=" + image, text}, in, out, out);
    ::close(in);
    ::close(out);
    const std::vector<uint8_t> bytes = test::ReadFile(dir.Path("screen"));
    const std::string screen(bytes.begin(), bytes.end());
    ASSERT_NE(screen.find("画面移動"), std::string::npos) << screen;  // the list was shown
    // The program's own sequences are CSI ones, and it rings the bell itself;
    // none of the disk's comes through.
    for (const char* sequence : {"\x1b]", "99;99H", "\x7f", "\x01", "\xc2\x9b"})
      EXPECT_EQ(screen.find(sequence), std::string::npos) << ::testing::PrintToString(std::string(sequence)) << screen;
  }
}

}  // namespace
}  // namespace rovak
