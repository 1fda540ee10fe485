// Broken and hostile image files: each refused with one line that names the
// file and the fault when the broken part is first read.
#include <unistd.h>
#include <sys/wait.h>

#include <functional>

#include <gtest/gtest.h>

#include "image/image_builder.h"
#include "image/image_file.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using Bytes = std::vector<uint8_t>;

// Two tracks of two sectors: 688 + 2 × (16 + 128) + 2 × (16 + 256) bytes.
Bytes SmallD88() {
  // The buffer lengths match the size codes below: code 0 is a 128-byte sector and code 1 a
  // 256-byte one.
  Bytes fm(128, 0x11), mfm(256, 0x22);
  // Both FM sectors carry the density byte 0x40, both MFM sectors 0. Table slots count both heads
  // of a cylinder, so slot 1 is track 0.1 and slot 7, which the cases below fill in, is track 3.1.
  return test::BuildD88({{0, {{0, 0, 1, 0, 0x40, 0, 0, fm}, {0, 0, 2, 0, 0x40, 0, 0, fm}}},
                         {1, {{0, 1, 1, 1, 0, 0, 0, mfm}, {0, 1, 2, 1, 0, 0, 0, mfm}}}});
}
// Comes to 976. The offsets written out in the expected messages rest on this layout, so a change
// to SmallD88 means changing those texts too.
constexpr size_t kTrack1 = 688 + 2 * (16 + 128);  // where track 0.1 starts
// Comes to 1248: 976 plus the first sector's 16-byte header and 256 data bytes. The sector's own
// 272 bytes then end at 1520, the size of the file.
constexpr size_t kSector2Of1 = kTrack1 + 16 + 256;

// Track 0.0 has two compressed records of 2 bytes each, track 0.1 a full record of 257 bytes and a
// compressed one, so cutting or changing bytes can hit either kind.
std::vector<test::ImdTrack> SmallImdTracks() {
  Bytes full(257, 0x33);
  // The first byte is the record type, 1 for normal data; the other 256 are the sector.
  full[0] = 1;
  return {{0, 0, 0, 0, {1, 2}, {}, {}, {{2, 0xE5}, {2, 0xE5}}}, {3, 0, 1, 1, {1, 2}, {}, {}, {full, {2, 0x44}}}};
}
Bytes SmallImd() { return test::BuildImd(SmallImdTracks(), ""); }
// The header line and its end mark, then track 0.0 (5 + 2 + 2 × 2 bytes).
constexpr size_t kImdTrack0 = 31 + 1;
// Comes to 32 + 11 = 43. Behind its 5-byte header and 2-byte numbering map, record 1 starts at 50,
// record 2 at 50 + 257 = 307, and the file ends at 309.
constexpr size_t kImdTrack1 = kImdTrack0 + 5 + 2 + 4;

// One broken image and the message it must give. The table holds a function instead of the bytes,
// so an image is built only when a test calls it.
struct Case {
  const char* name;
  // Many cases share a name and so a path; each is written and read before the next one replaces
  // it.
  const char* file;
  std::function<Bytes()> bytes;
  const char* fault;  // a part of the message
};

// Drops the last `n` bytes.
void CutEnd(Bytes& b, size_t n) { b.erase(b.end() - static_cast<std::ptrdiff_t>(n), b.end()); }

// Works on its own copy, taken by value, so no case sees the damage done by another. The change
// may also resize the image.
Bytes Changed(Bytes b, const std::function<void(Bytes&)>& change) {
  change(b);
  return b;
}

// The order of the rows matters: TheProgramRefusesThemWhenTheDriveIsUsed picks two of them by
// index, so a new row belongs at the end.
const Case kCases[] = {
    {"header cut off", "a.d88", [] { return Changed(SmallD88(), [](Bytes& b) { b.resize(400); }); },
     "the header is cut off"},
    {"disk size 0", "a.d88", [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe32(b, 0x1C, 0); }); },
     "the disk size in the header is 0"},
    {"huge disk size", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe32(b, 0x1C, 0xFFFFFFF0); }); },
     "the disk size in the header is 4294967280 bytes but the file has 1520 (cut off?)"},
    {"file cut short", "a.d88", [] { return Changed(SmallD88(), [](Bytes& b) { CutEnd(b, 10); }); },
     "(cut off?)"},
    {"track past the end", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe32(b, 0x20 + 4 * 7, 5000); }); },
     "track 3.1 starts at offset 5000, past the end of the file (1520 bytes)"},
    {"track inside the header", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe32(b, 0x20 + 4 * 7, 600); }); },
     "track 3.1 starts at offset 600, inside the header"},
    {"sector data past the end", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe16(b, kSector2Of1 + 14, 0x1000); }); },
     "the data of track 0.1 sector 2 at offset 1248 (4096 bytes) runs past the end of the file"},
    {"sector header past the end", "a.d88",
     [] {
       return Changed(SmallD88(), [](Bytes& b) {
         // Both sectors must claim 3, or the image would be refused because its sector counts
         // disagree. With 3 agreed, the third header is looked for at 1248 + 16 + 256 = 1520,
         // right at the end of the file.
         test::SetLe16(b, kTrack1 + 4, 3);
         test::SetLe16(b, kSector2Of1 + 4, 3);
       });
     },
     "the header of track 0.1 sector 3 at offset 1520 runs past the end of the file"},
    {"sector counts disagree", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe16(b, kSector2Of1 + 4, 5); }); },
     "track 0.1 sector 2 says the track holds 5 sectors, its first sector 2"},
    {"no sectors", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe16(b, kTrack1 + 4, 0); }); },
     "track 0.1 says it holds 0 sectors"},
    {"tracks overlap", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { test::SetLe32(b, 0x20 + 4 * 2, kTrack1); }); },
     "track 1.0 at offset 976 overlaps track 0.1"},
    {"unknown density", "a.d88", [] { return Changed(SmallD88(), [](Bytes& b) { b[kTrack1 + 6] = 0x80; }); },
     "track 0.1 sector 1 has the unknown density byte 128"},

    {"no comment end", "a.imd", [] { return Bytes{'I', 'M', 'D', ' ', '1', '.', '1', '8'}; }, "no end mark (0x1A)"},
    {"unknown mode", "a.imd", [] { return Changed(SmallImd(), [](Bytes& b) { b[kImdTrack1] = 6; }); },
     "unknown mode 6 in the track header at offset 43"},
    {"unknown record type", "a.imd",
     [] { return Changed(SmallImd(), [](Bytes& b) { b[kImdTrack1 + 5 + 2] = 9; }); },
     "track 0.1 sector record 1 at offset 50 has the unknown type 9"},
    {"record past the end", "a.imd", [] { return Changed(SmallImd(), [](Bytes& b) { CutEnd(b, 100); }); },
     "track 0.1 sector record 1 at offset 50 runs past the end of the file"},
    {"record missing", "a.imd", [] { return Changed(SmallImd(), [](Bytes& b) { CutEnd(b, 2); }); },
     "track 0.1 sector record 2 at offset 307 is missing"},
    {"track header cut off", "a.imd", [] { return Changed(SmallImd(), [](Bytes& b) { b.insert(b.end(), {3, 1}); }); },
     "the track header at offset 309 runs past the end of the file"},
    {"numbering map cut off", "a.imd",
     [] { return Changed(SmallImd(), [](Bytes& b) { b.insert(b.end(), {3, 1, 0, 26, 1, 1, 2}); }); },
     "the sector numbering map of track 1.0 runs past the end of the file"},
    {"unknown size code", "a.imd", [] { return Changed(SmallImd(), [](Bytes& b) { b[kImdTrack1 + 4] = 7; }); },
     "unknown sector size code 7"},
    {"a track twice", "a.imd",
     [] { return Changed(SmallImd(), [](Bytes& b) { b[kImdTrack1 + 2] = 0; }); },
     "track 0.0 at offset 43 appears twice"},
    {"impossible head", "a.imd", [] { return Changed(SmallImd(), [](Bytes& b) { b[kImdTrack1 + 2] = 2; }); },
     "impossible head byte 2"},

    {"raw one byte short", "a.img", [] { return Bytes(kRawImageSize - 1, 0xE5); },
     "not a disk image of a known format ("},
    {"nothing", "a.d88", [] { return Bytes{}; }, "not a disk image of a known format"},
    {"bytes behind the disk", "a.d88",
     [] { return Changed(SmallD88(), [](Bytes& b) { b.insert(b.end(), 700, 0x99); }); },
     "the disk size in the header is 1520 bytes but the file has 2220"},
    {"second disk cut off", "a.d88",
     [] {
       return Changed(SmallD88(), [](Bytes& b) {
         // Kept in a variable because both iterators of the insert must come from the same vector;
         // two calls of SmallD88 would give two.
         Bytes again = SmallD88();
         // The first disk stays whole and the second lacks its last byte: its header says 1520
         // bytes, but only 1519 follow.
         b.insert(b.end(), again.begin(), again.end() - 1);
       });
     },
     "disk 2 at offset 1520: the disk size in the header is 1520 bytes but the file has 1519 more (cut off?)"},
};

TEST(BadImages, EachIsRefusedWithOneLineNamingTheFileAndTheFault) {
  test::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write(c.file, c.bytes());
    try {
      // The fault may surface while opening or only while reading the tracks, so both calls stand
      // in the try block. The opened file is a temporary and is gone before the next case writes
      // to the same path.
      ImageFile::Open(path)->ReadEveryTrack();
      // Reached only if nothing was thrown. The loop goes on, so one run reports every image that
      // is wrongly accepted.
      ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
      std::string m = e.what();
      // Position 0 means that the message starts with the path, not merely that it contains it.
      EXPECT_EQ(m.find(path + ": "), 0u) << m;
      EXPECT_NE(m.find(c.fault), std::string::npos) << m;
      // The exception's text has no newline even at its end; the one that the program test counts
      // is added when the message is printed.
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
  }
}

TEST(BadImages, TheSmallImagesThemselvesAreSound) {
  // So that each case above fails for its own fault alone.
  EXPECT_EQ(FileOf(CodecOf(ImageFormat::D88), Decode(ImageFormat::D88, SmallD88())), SmallD88());
  // Decoding and saving without a write must give back the same bytes, compressed records
  // included.
  EXPECT_EQ(FileOf(CodecOf(ImageFormat::Imd), Decode(ImageFormat::Imd, SmallImd())), SmallImd());
  Bytes fm(128);
  EXPECT_EQ(ImageDevice(Decode(ImageFormat::Imd, SmallImd())).Read({0, 0, 2}, Density::FM, fm), status::kOk);
}

// Runs the program; its exit status and what it wrote to standard error.
std::pair<int, std::string> RunRovak(const test::TempDir& dir, const std::string& arguments,
                                     const std::string& keys = "") {
  std::string err = dir.Path("stderr.txt");
  // The shell splits the arguments at spaces and does the redirections. The program finds its keys
  // in a file, so input ends after the last key instead of waiting for a terminal.
  std::string command = std::string(ROVAK_BINARY) + " " + arguments + " <" + dir.Write("keys", keys) +
                        " >/dev/null 2>" + err;
  // This waits for the command to end, so the error file is complete when it is read below. The
  // result is a wait status, not yet an exit code.
  int status = std::system(command.c_str());
  auto bytes = test::ReadFile(err);
  // A real exit status lies between 0 and 255, so -1 cannot be mistaken for one.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(bytes.begin(), bytes.end())};
}

// The image is read when its drive is first used: after the drive prompt.
TEST(BadImages, TheProgramRefusesThemWhenTheDriveIsUsed) {
  test::TempDir dir;
  // Counted from 0, these are "track past the end", a D88, and "unknown record type", an IMD. A
  // row inserted above either one would silently select another case.
  for (const Case& c : {kCases[4], kCases[14]}) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write(c.file, c.bytes());
    // The key B answers the drive prompt and so brings the broken image into use.
    auto [status, err] = RunRovak(dir, "--drive B=" + path + " " + dir.Write("memo.txt", "abc\n"), "B");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.find("rovak: " + path + ": broken "), 0u) << err;
    EXPECT_NE(err.find(c.fault), std::string::npos) << err;
    // Exactly one newline: the message is a single, finished line with nothing after it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// The ending line says what the disk is, as lwdisk does, not the status of the first sector it missed.
TEST(BadImages, TheEndingLineSaysADiskIsNoLanwordDisk) {
  test::TempDir dir;
  DiskImage unformatted = FormattedImage(0xE5);
  // Without tracks the saved file is still a readable D88, so the run gets past the image layer
  // and fails on what the disk holds.
  unformatted.tracks.clear();
  std::string path = dir.Write("blank.d88", FileOf(*CodecByName("d88"), unformatted));
  auto [status, err] = RunRovak(dir, "--drive B=" + path + " " + dir.Write("memo.txt", "abc\n"), "B");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.find("rovak: drive B (" + path + "): not a LANWORD disk: "), 0u) << err;
  EXPECT_NE(err.find("; it looks like an unformatted disk (the image holds no sectors); nothing was written\n"),
            std::string::npos)
      << err;
}

// The image opened here has to stay open while the program runs, since that is what makes it in
// use; `first` therefore lives to the end of the test.
TEST(BadImages, ASecondRunOnAnImageInUseIsRefused) {
  test::TempDir dir;
  std::string path = dir.Write("disk.d88", FileOf(CodecOf(ImageFormat::D88), test::PatternedImage()));
  auto first = ImageFile::Open(path);
  auto [status, err] = RunRovak(dir, "--drive B=" + path);
  EXPECT_EQ(status, 1);
  // The whole output is compared. The holder it names is this test process, hence getpid().
  EXPECT_EQ(err, "rovak: " + path + ": the image is in use by another run (rovak_tests, process " +
                     std::to_string(::getpid()) + ")\n");
  // The refused run must leave the file as it was. The comparison needs PatternedImage to give the
  // same disk on each call.
  EXPECT_EQ(test::ReadFile(path), FileOf(CodecOf(ImageFormat::D88), test::PatternedImage()));
}

}  // namespace
}  // namespace rovak
