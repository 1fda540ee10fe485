// A D88 file that holds two disks, through lwdisk and a whole run of the
// program on the second: the first disk and every byte around the second stay
// as they were, and the second taken out alone is the disk the run wrote.
#include <sys/wait.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "image/image_file.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

constexpr const char* kKeys = "B\r\ry";  // drive B, the new-document row, the form as it is, go

std::vector<uint8_t> D88Of(DiskImage image, const std::string& name) {
  image.name = name;
  return FileOf(CodecOf(ImageFormat::D88), std::move(image));
}

int Lwdisk(const std::vector<std::string>& args, std::string& out) {
  std::string err;
  int status = lwdisk::RunLwdisk(args, out, err, TerminalCharset::Utf8);
  out += err;
  return status;
}

TEST(MultiDiskD88, TheProgramWritesTheSecondDiskAndLeavesTheRestOfTheFile) {
  test::TempDir dir;
  test::FixtureDisk one;
  one.documents = {{.slot = 1, .cylinders = {2}, .title = "一枚目"}};
  const std::vector<uint8_t> first = D88Of(test::LanwordImage(one), "FIRST");
  const std::vector<uint8_t> second = D88Of(test::LanwordImage(), "SECOND");
  std::vector<uint8_t> file = first;
  file.insert(file.end(), second.begin(), second.end());
  const std::string path = dir.Write("two.d88", file);
  const std::string text = dir.Write("memo.txt", std::string("ab\r\ncd\r\n"));

  std::string out;
  ASSERT_EQ(Lwdisk({"ls", path}, out), 0) << out;
  EXPECT_NE(out.find("Disk       1 of 2  FIRST\nVolume"), std::string::npos) << out;
  EXPECT_NE(out.find("一枚目"), std::string::npos) << out;
  EXPECT_NE(out.find("\n\nDisk       2 of 2  SECOND\nVolume"), std::string::npos) << out;

  // The same run in memory on the second disk alone.
  test::DiskRun reference(Decode(ImageFormat::D88, second), kKeys);
  ASSERT_EQ(reference.RunToEnd({text}), 0);
  const std::vector<uint8_t> written = FileOf(CodecOf(ImageFormat::D88), reference.device.image());

  std::string command = "SOURCE_DATE_EPOCH=946684800 TZ=UTC " + std::string(ROVAK_BINARY) + " --drive B:2=" + path +
                        " " + text + " <" + dir.Write("keys", std::string(kKeys)) + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const std::vector<uint8_t> after = test::ReadFile(path);
  ASSERT_EQ(after.size(), file.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), after.begin()));
  EXPECT_TRUE(std::equal(written.begin(), written.end(), after.begin() + static_cast<std::ptrdiff_t>(first.size())));
  EXPECT_NE(written, second);

  // Taken out alone, the second disk is the disk the run wrote.
  out.clear();
  const std::string alone = dir.Path("alone.d88");
  ASSERT_EQ(Lwdisk({"convert", path, alone, "--disk", "2"}, out), 0) << out;
  EXPECT_EQ(test::ReadFile(alone), written);
  out.clear();
  EXPECT_EQ(Lwdisk({"convert", path, dir.Path("which.d88")}, out), 1);
  EXPECT_EQ(out, "lwdisk: " + path + " holds 2 disks: choose one with --disk N\n");

  out.clear();
  ASSERT_EQ(Lwdisk({"ls", path, "--disk", "2"}, out), 0) << out;
  EXPECT_EQ(out.find("Disk       2 of 2  SECOND\nVolume     ABCD\nDocuments  1\n"), 0u) << out;
  out.clear();
  ASSERT_EQ(Lwdisk({"ls", path, "--json"}, out), 0) << out;
  EXPECT_EQ(out.find("[\n{\"version\": 1, \"image\": \"" + path + "\", \"disk\": 1, \"container\": \"d88\", \"disks\": 2,"), 0u) << out;
  EXPECT_NE(out.find("]},\n{\"version\": 1, \"image\": \"" + path + "\", \"disk\": 2,"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Lwdisk({"check", path}, out), 0) << out;
  EXPECT_EQ(out, path + " disk 1: the tables agree\n" + path + " disk 2: the tables agree\n");
  out.clear();
  EXPECT_EQ(Lwdisk({"ls", path, "--disk", "3"}, out), 1);
  EXPECT_EQ(out, "lwdisk: " + path + ": there is no disk 3 in it: it holds 2 disks\n");
}

}  // namespace
}  // namespace rovak

namespace rovak {
namespace {

// A D88 file padded with empty disks, each a bare header of the old length.
std::vector<uint8_t> EmptyDisks(size_t n) {
  std::vector<uint8_t> disk(672, 0);
  disk[0x1B] = 0x20;  // 2HD
  disk[0x1C] = static_cast<uint8_t>(disk.size());
  disk[0x1D] = static_cast<uint8_t>(disk.size() >> 8);
  std::vector<uint8_t> file;
  for (size_t i = 0; i < n; ++i) file.insert(file.end(), disk.begin(), disk.end());
  return file;
}

TEST(MultiDiskD88, AFileOfMoreDisksThanAnyRealOneIsRefusedBeforeAnyIsRead) {
  test::TempDir dir;
  std::string out;
  EXPECT_EQ(Lwdisk({"info", dir.Write("many.d88", EmptyDisks(256))}, out), 1) << out;  // unformatted disks
  EXPECT_NE(out.find(", 256 disks"), std::string::npos) << out;
  // 16,000 such disks once took seconds to list.
  for (size_t n : {257, 16000}) {
    const std::string path = dir.Write("many.d88", EmptyDisks(n));
    for (const char* command : {"ls", "info", "check"}) {
      out.clear();
      EXPECT_EQ(Lwdisk({command, path}, out), std::string(command) == "ls" ? 1 : 2);
      EXPECT_TRUE(out.starts_with("lwdisk: " + path + ": ")) << out;
      EXPECT_TRUE(out.ends_with(": the file holds more than 256 disks, more than any D88 file has\n")) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
  }
}

}  // namespace
}  // namespace rovak
