// lwdisk info on each container, on odd tracks, on a disk of another machine
// and on a D88 file of two disks.
#include <gtest/gtest.h>

#include "image/codecs.h"
#include "image/image_builder.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

std::string Info(const std::string& path, std::vector<std::string> more = {}) {
  std::string out, err;
  std::vector<std::string> args = {"info", path};
  args.insert(args.end(), more.begin(), more.end());
  int status = lwdisk::RunLwdisk(args, out, err, TerminalCharset::Utf8);
  return std::to_string(status) + "\n" + out + err;
}

const char* const kSoundTracks =
    "  track 0.0: FM, 26 sectors of 128 bytes\n"
    "  tracks 0.1 to 76.1: MFM, 26 sectors of 256 bytes\n";

TEST(LwdiskInfo, TellsEachContainer) {
  test::TempDir dir;
  DiskImage disk = test::LanwordImage({.documents = {{.slot = 1}}});
  disk.name = "MY DISK";
  disk.writeProtected = true;
  std::string d88 = dir.Write("a.d88", FileOf(*CodecByName("d88"), disk));
  EXPECT_EQ(Info(d88), "0\n" + d88 + ": D88, 1 disk\n" +
                           "  name \"MY DISK\", media 2HD (0x20), write-protected (0x10)\n" + kSoundTracks +
                           "  a LANWORD disk: volume ABCD, 1 document\n");

  std::vector<uint8_t> imd = FileOf(*CodecByName("imd"), disk);
  const std::string fresh = "LANWORD disk\r\n";
  const size_t header = std::string(imd.begin(), imd.end()).find(fresh);
  std::string comment = "IMD 1.18: 01/02/2003 04:05:06\r\nread from\r\nthe shelf\r\n";
  imd.erase(imd.begin(), imd.begin() + static_cast<std::ptrdiff_t>(header + fresh.size()));
  imd.insert(imd.begin(), comment.begin(), comment.end());
  std::string imdPath = dir.Write("a.imd", imd);
  EXPECT_EQ(Info(imdPath), "0\n" + imdPath + ": IMD\n" +
                               "  header  IMD 1.18: 01/02/2003 04:05:06\n"
                               "  comment read from\n"
                               "  comment the shelf\n" +
                               kSoundTracks + "  a LANWORD disk: volume ABCD, 1 document\n");

  std::string raw = dir.Write("a.hdb", FileOf(*CodecByName("raw"), disk));
  EXPECT_EQ(Info(raw), "0\n" + raw + ": raw, 1021696 bytes\n" + kSoundTracks +
                           "  a LANWORD disk: volume ABCD, 1 document\n");
}

TEST(LwdiskInfo, TellsTheTracksAsTheImageHoldsThem) {
  test::TempDir dir;
  DiskImage disk = test::LanwordImage();
  ImageTrack* t = FindTrack(disk, 40, 1);
  t->sectors.erase(t->sectors.begin() + 4);  // sector 5
  t->sectors[6].status = status::kDataCrc;   // sector 8
  t->sectors[7].deleted = true;              // sector 9
  FindTrack(disk, 41, 0)->sectors.clear();
  std::string path = dir.Write("odd.d88", FileOf(*CodecByName("d88"), disk));
  EXPECT_EQ(Info(path), "0\n" + path + ": D88, 1 disk\n" +
                            "  name \"\", media 2HD (0x20), not write-protected (0x00)\n"
                            "  track 0.0: FM, 26 sectors of 128 bytes\n"
                            "  tracks 0.1 to 40.0: MFM, 26 sectors of 256 bytes\n"
                            "  track 40.1: MFM, 25 sectors of 256 bytes, sector 5 missing, data error in 8, "
                            "deleted mark on 9\n"
                            "  track 41.0: no sectors\n"
                            "  tracks 41.1 to 76.1: MFM, 26 sectors of 256 bytes\n"
                            "  a LANWORD disk: volume ABCD, 0 documents\n");
}

TEST(LwdiskInfo, ADiskOfAnotherMachineIsNoLanwordDisk) {
  test::TempDir dir;
  // Eight 1024-byte sectors a track, as another machine formats a 2HD disk.
  std::vector<test::D88Track> tracks;
  for (int e = 0; e < 154; ++e) {
    test::D88Track t{e, {}};
    for (uint8_t r = 1; r <= 8; ++r)
      t.sectors.push_back({static_cast<uint8_t>(e / 2), static_cast<uint8_t>(e % 2), r, 3, 0, 0, 0,
                           std::vector<uint8_t>(1024, 0xF6)});
    tracks.push_back(t);
  }
  std::string path = dir.Write("dos.d88", test::BuildD88(tracks, {.name = "DOS"}));
  EXPECT_EQ(Info(path), "0\n" + path + ": D88, 1 disk\n" +
                            "  name \"DOS\", media 2HD (0x20), not write-protected (0x00)\n"
                            "  tracks 0.0 to 76.1: MFM, 8 sectors of 1024 bytes, sectors 9, 10, 11, 12, 13, 14, 15, "
                            "16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 missing\n"
                            "  not a LANWORD disk: no place for the volume record: track 1.0 has no 256-byte MFM "
                            "sector 1 (it holds MFM, 8 sectors of 1024 bytes, sectors 9, 10, 11, 12, 13, 14, 15, "
                            "16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 missing)\n");

  // A LANWORD layout whose tables hold something else.
  DiskImage blank = FormattedImage(0xE5);
  std::string raw = dir.Write("e5.img", FileOf(*CodecByName("raw"), blank));
  EXPECT_NE(Info(raw).find("  not a LANWORD disk: the volume record counts"), std::string::npos) << Info(raw);
}

TEST(LwdiskInfo, TellsEveryDiskOfAD88File) {
  test::TempDir dir;
  DiskImage one = test::LanwordImage({.documents = {{.slot = 1}}});
  one.name = "ONE";
  std::vector<uint8_t> file = FileOf(*CodecByName("d88"), one);
  std::vector<uint8_t> other = FileOf(*CodecByName("d88"), FormattedImage(0xE5));
  file.insert(file.end(), other.begin(), other.end());
  std::string path = dir.Write("two.d88", file);
  std::string both = Info(path);
  EXPECT_EQ(both.find("0\n" + path + ": D88, 2 disks\ndisk 1 of 2:\n  name \"ONE\""), 0u) << both;
  EXPECT_NE(both.find("  a LANWORD disk: volume ABCD, 1 document\ndisk 2 of 2:\n  name \"\""), std::string::npos)
      << both;
  EXPECT_NE(both.find("  not a LANWORD disk: "), std::string::npos) << both;
  std::string second = Info(path, {"--disk", "2"});
  EXPECT_EQ(second.find("0\n" + path + ": D88, 2 disks\ndisk 2 of 2:\n"), 0u) << second;
  EXPECT_EQ(second.find("disk 1 of 2"), std::string::npos) << second;
}

}  // namespace
}  // namespace rovak
