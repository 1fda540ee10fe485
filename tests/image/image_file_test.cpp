/*
 * Tests an image file from opening to commit, on real files in a temporary directory that each
 * test makes for itself. Sector reads and writes go through the device of the opened file, and the
 * tests then look at the file on disk by a separate path: its bytes, inode, mode or neighbours.
 * Refusals are checked either as a device status or as an exception whose message starts with the
 * path.
 */
#include "image/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace rovak {
namespace {

std::vector<uint8_t> RawImage() {
  std::vector<uint8_t> bytes(kRawImageSize);
  // The step is odd, so the values run through all 256 bytes before they repeat.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

std::vector<uint8_t> Sector(uint8_t v) { return std::vector<uint8_t>(256, v); }

TEST(ImageFile, WritesReachTheFileOnlyOnCommit) {
  test::TempDir dir;
  auto original = RawImage();
  std::string path = dir.Write("disk.img", original);
  auto file = ImageFile::Open(path);
  EXPECT_STREQ(file->codec()->name, "raw");
  auto data = Sector(0x5A);
  ASSERT_EQ(file->device().Write({2, 1, 4}, Density::MFM, data), status::kOk);
  EXPECT_EQ(test::ReadFile(path), original);
  file->Commit();
  auto after = test::ReadFile(path);
  // Cylinder 2 head 1 is the sixth track; its sector 4 follows three others.
  size_t at = 26 * 128 + 4 * 26 * 256 + 3 * 256;
  // Here at is 3328 + 26624 + 768 = 30720, so just bytes 30720 to 30975 may differ. Checking the
  // whole file also catches a write that lands in a second place.
  for (size_t i = 0; i < after.size(); ++i) {
    uint8_t expected = i >= at && i < at + 256 ? 0x5A : original[i];
    ASSERT_EQ(after[i], expected) << i;
  }
}

TEST(ImageFile, UnwrittenImageIsNotRewritten) {
  test::TempDir dir;
  std::string path = dir.Write("disk.img", RawImage());
  struct stat before {};
  ::stat(path.c_str(), &before);
  auto file = ImageFile::Open(path);
  uint8_t buf[256];
  // The read makes sure the image has really been used, so the commit has something loaded that it
  // must leave alone.
  EXPECT_EQ(file->device().Read({1, 0, 1}, Density::MFM, buf), status::kOk);
  file->Commit();
  struct stat after {};
  ::stat(path.c_str(), &after);
  // Putting a new file in place would change the inode number, even with equal contents.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(ImageFile, ASecondOpenOfTheSameImageIsRefused) {
  test::TempDir dir;
  std::string path = dir.Write("disk.img", RawImage());
  // Kept in a variable so that the first opening is still alive during the second; a temporary
  // would be gone by then.
  auto first = ImageFile::Open(path);
  try {
    ImageFile::Open(path);
    FAIL() << "opened twice";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find(path), 0u);
  }
}

TEST(ImageFile, AMissingFileIsADriveWithoutADisk) {
  test::TempDir dir;
  // Opening does not throw here; the absence shows up as a status on the first read.
  auto file = ImageFile::Open(dir.Path("none.d88"));
  uint8_t buf[256];
  EXPECT_EQ(file->device().Read({1, 0, 1}, Density::MFM, buf), status::kNotReady);
}

TEST(ImageFile, AReadOnlyFileRefusesWrites) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  test::TempDir dir;
  std::string path = dir.Write("disk.img", RawImage());
  ::chmod(path.c_str(), 0444);
  auto file = ImageFile::Open(path);
  auto data = Sector(1);
  EXPECT_EQ(file->device().Write({1, 0, 1}, Density::MFM, data), status::kWriteProtected);
}

TEST(ImageFile, RefusesWhatIsNoImage) {
  test::TempDir dir;
  // Empty, too short, and one byte more than a raw image.
  for (auto bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(1000, 0), std::vector<uint8_t>(kRawImageSize + 1)}) {
    std::string path = dir.Write("bad.img", bytes);
    try {
      ImageFile::Open(path)->image();  // read at its first use
      ADD_FAILURE() << bytes.size() << " bytes accepted";
    } catch (const ImageError& e) {
      std::string m = e.what();
      EXPECT_EQ(m.find(path + ": "), 0u) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos);
    }
  }
}

TEST(ImageFile, ReplaceFileKeepsTheModeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  std::string path = dir.Write("disk.img", RawImage());
  ::chmod(path.c_str(), 0640);
  ReplaceFile(path, {1, 2, 3});
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(test::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_THROW(ReplaceFile(path, {4}, true), ImageError);
  // Counted after the refused call too, so a temporary file left by either replace would make it
  // 2.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path(""))) (void)e, ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace rovak

namespace rovak {
namespace {

TEST(ImageFile, ALinkedImageIsUpdatedWhereItLies) {
  test::TempDir dir;
  auto original = RawImage();
  std::string target = dir.Write("real.img", original);
  std::string link = dir.Path("link.img");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto file = ImageFile::Open(link);
  auto data = Sector(0x77);
  ASSERT_EQ(file->device().Write({1, 0, 1}, Density::MFM, data), status::kOk);
  file->Commit();
  // Replacing the link itself would leave the target unchanged and turn the link into a plain
  // file, so both are checked.
  EXPECT_NE(test::ReadFile(target), original);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFile(link), test::ReadFile(target));
}

}  // namespace
}  // namespace rovak
