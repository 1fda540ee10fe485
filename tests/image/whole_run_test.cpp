// Whole runs of the program over image files of each format: a run changes
// the sectors it writes and nothing else of the file; a run that cannot write
// ends through the disk error report and leaves the file as it was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image/image_file.h"
#include "support/document_check.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

constexpr const char* kKeys = "B\r\ry";  // drive B, the new-document row, the form as it is, go

// A disk with one document already on it, in the format `codec`.
DiskImage Disk() {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  return test::LanwordImage(disk);
}

// The program run on `image` with the keys, at 1 January 2000 00:00 (as the test runs in memory).
int RunBinary(const test::TempDir& dir, const std::string& image, const std::string& text) {
  std::string keys = dir.Write("keys", std::string(kKeys));
  std::string command = "SOURCE_DATE_EPOCH=946684800 TZ=UTC " + std::string(ROVAK_BINARY) + " --drive B=" + image +
                        " " + text + " <" + keys + " >" + dir.Path("screen") + " 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WholeRun, OnEachFormatChangesOnlyTheSectorsItWrites) {
  for (const auto& codec : ImageCodecs()) {
    SCOPED_TRACE(codec.name);
    test::TempDir dir;
    std::string text = dir.Write("memo.txt", std::string("ab\r\ncd\r\n"));
    std::vector<uint8_t> before = FileOf(codec, Disk());
    std::string path = dir.Write(std::string("disk") + codec.extensions[0], before);

    // The same run in memory says which sectors the program writes and with what.
    test::DiskRun reference(codec.decode(before), kKeys);
    ASSERT_EQ(reference.RunToEnd({text}), 0);
    std::set<test::Address> written = test::WrittenSectors(reference.device.image());
    ASSERT_FALSE(written.empty());

    ASSERT_EQ(RunBinary(dir, path, text), 0);
    std::vector<uint8_t> after = test::ReadFile(path);

    // Sector by sector: the file now holds what the run wrote.
    DiskImage now = codec.decode(after);
    EXPECT_TRUE(test::DifferingSectors(now, reference.device.image()).empty());
    EXPECT_EQ(test::ExpectDirectoryUnit(now, 2), 3);
    // Byte by byte outside the data of the sectors written.
    DiskImage was = codec.decode(before);
    std::vector<bool> mayChange(before.size());
    for (const auto& t : was.tracks)
      for (const auto& s : t.sectors)
        if (written.count({t.cylinder, t.head, s.r})) {
          // A bit-cell image lays the whole track down again: its side's half of each of its blocks.
          if (codec.name == std::string("hfe")) {
            const size_t entry = 512 + size_t(t.cylinder) * 4;
            const size_t offset = (before[entry] | before[entry + 1] << 8) * size_t{512};
            const size_t length = before[entry + 2] | before[entry + 3] << 8;
            for (size_t k = 0; k < length / 2; ++k) mayChange[offset + k / 256 * 512 + size_t(t.head) * 256 + k % 256] = true;
            continue;
          }
          for (size_t i = 0; i < s.data.size(); ++i) mayChange[s.fileOffset + i] = true;
        }
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      if (!mayChange[i]) {
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
      }
      changed += after[i] != before[i];
    }
    EXPECT_GT(changed, 0u);
  }
}

TEST(WholeRun, AWriteProtectedImageEndsInTheDiskErrorReportAndStaysAsItWas) {
  test::TempDir dir;
  std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  std::vector<uint8_t> bytes = FileOf(*CodecByName("d88"), Disk());
  bytes[0x1A] = 0x10;
  std::string path = dir.Write("disk.d88", bytes);
  EXPECT_EQ(RunBinary(dir, path, text), 1);
  auto screen = test::ReadFile(dir.Path("screen"));
  EXPECT_NE(std::string(screen.begin(), screen.end()).find("Status: 7000"), std::string::npos);
  EXPECT_EQ(test::ReadFile(path), bytes);
}

TEST(WholeRun, AReadOnlyImageFileEndsInTheDiskErrorReportAndStaysAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  test::TempDir dir;
  std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  std::vector<uint8_t> bytes = FileOf(*CodecByName("imd"), Disk());
  std::string path = dir.Write("disk.imd", bytes);
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(RunBinary(dir, path, text), 1);
  auto screen = test::ReadFile(dir.Path("screen"));
  EXPECT_NE(std::string(screen.begin(), screen.end()).find("Status: 7000"), std::string::npos);
  EXPECT_EQ(test::ReadFile(path), bytes);
}

}  // namespace
}  // namespace rovak
