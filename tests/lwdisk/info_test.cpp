// lwdisk info on each container, on odd tracks, on a disk of another machine
// and on a D88 file of two disks.
#include <gtest/gtest.h>

#include <functional>

#include "docdisk/layout.h"
#include "image/codecs.h"
#include "image/image_builder.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

// Checks info's wording and exit status on images that are built in memory, edited or made
// foreign, and written out in a container's format. Info joins the status, a line feed, standard
// output and standard error into one string, so a single comparison covers them all. Tests of a
// whole report compare that string exactly, while tests of one finding look at its first
// characters and search for a phrase. RunLwdisk is called directly where several images are given
// or other commands must say the same.
std::string Info(const std::string& path, std::vector<std::string> more = {}) {
  std::string out, err;
  std::vector<std::string> args = {"info", path};
  args.insert(args.end(), more.begin(), more.end());
  int status = lwdisk::RunLwdisk(args, out, err, TerminalCharset::Utf8);
  return std::to_string(status) + "\n" + out + err;
}

// Tracks are named cylinder.head, and neighbours of the same format are told as one run, so a
// sound disk takes two lines.
const char* const kSoundTracks =
    "  track 0.0: FM, 26 sectors of 128 bytes\n"
    "  tracks 0.1 to 76.1: MFM, 26 sectors of 256 bytes\n";

TEST(LwdiskInfo, TellsEachContainer) {
  test::TempDir dir;
  DiskImage disk = test::LanwordImage({.documents = {{.slot = 1}}});
  // Of the three reports below only the D88 one shows the name and the write protection; those of
  // IMD and raw mention neither.
  disk.name = "MY DISK";
  disk.writeProtected = true;
  std::string d88 = dir.Write("a.d88", FileOf(*CodecByName("d88"), disk));
  EXPECT_EQ(Info(d88), "0\n" + d88 + ": D88, 1 disk\n" +
                           "  name \"MY DISK\", media 2HD (0x20), write-protected (0x10)\n" + kSoundTracks +
                           "  a LANWORD disk: volume ABCD, 1 document\n");

  std::vector<uint8_t> imd = FileOf(*CodecByName("imd"), disk);
  const std::string fresh = "LANWORD disk\r\n";
  // The search must find the line that the codec writes: everything up to its end is cut away and
  // the comment above put in its place, while the bytes after it stay as they were.
  const size_t header = std::string(imd.begin(), imd.end()).find(fresh);
  std::string comment = "IMD 1.18: 01/02/2003 04:05:06\r\nread from\r\nthe shelf\r\n";
  imd.erase(imd.begin(), imd.begin() + static_cast<std::ptrdiff_t>(header + fresh.size()));
  imd.insert(imd.begin(), comment.begin(), comment.end());
  std::string imdPath = dir.Write("a.imd", imd);
  // The first line of the comment is told as the header and each later one as a comment, without
  // its line end.
  EXPECT_EQ(Info(imdPath), "0\n" + imdPath + ": IMD\n" +
                               "  header  IMD 1.18: 01/02/2003 04:05:06\n"
                               "  comment read from\n"
                               "  comment the shelf\n" +
                               kSoundTracks + "  a LANWORD disk: volume ABCD, 1 document\n");

  // A raw image is the sectors' data alone: 3328 bytes for track 0.0 and 153 * 6656 for the other
  // tracks make the 1021696 told below.
  std::string raw = dir.Write("a.hdb", FileOf(*CodecByName("raw"), disk));
  EXPECT_EQ(Info(raw), "0\n" + raw + ": raw, 1021696 bytes\n" + kSoundTracks +
                           "  a LANWORD disk: volume ABCD, 1 document\n");
}

TEST(LwdiskInfo, TellsTheTracksAsTheImageHoldsThem) {
  test::TempDir dir;
  DiskImage disk = test::LanwordImage();
  ImageTrack* t = FindTrack(disk, 40, 1);
  // Index 4 is sector 5 only while the list is whole. Once it is gone the later sectors move down
  // by one, so index 6 is sector 8 and index 7 is sector 9; the erasing has to come first.
  t->sectors.erase(t->sectors.begin() + 4);  // sector 5
  t->sectors[6].status = status::kDataCrc;   // sector 8
  t->sectors[7].deleted = true;              // sector 9
  // The empty track also breaks the run of like tracks, which starts again at 41.1. All this
  // damage lies outside cylinder 1, where the tables are, and the status stays 0.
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

// Eight 1024-byte sectors a track, as MS-DOS formats a 2HD disk; `boot` the first sector's bytes.
std::string DosImage(const test::TempDir& dir, const std::vector<uint8_t>& boot) {
  std::vector<test::D88Track> tracks;
  // 154 tracks are 77 cylinders of two heads: e = 153 is cylinder 76, head 1.
  for (int e = 0; e < 154; ++e) {
    test::D88Track t{e, {}};
    for (uint8_t r = 1; r <= 8; ++r) {
      std::vector<uint8_t> data(1024, 0xF6);
      // `boot` must fit in the 1024 bytes of the sector; what it does not cover keeps the filler.
      if (e == 0 && r == 1) std::copy(boot.begin(), boot.end(), data.begin());
      // The size code 3 means 128 << 3 = 1024 bytes, the length of `data`.
      t.sectors.push_back({static_cast<uint8_t>(e / 2), static_cast<uint8_t>(e % 2), r, 3, 0, 0, 0, data});
    }
    tracks.push_back(t);
  }
  return dir.Write("dos.d88", test::BuildD88(tracks, {.name = "DOS"}));
}

TEST(LwdiskInfo, ADiskOfAnotherMachineIsNoLanwordDisk) {
  test::TempDir dir;
  // A boot sector with its parameter block: 1024 bytes a sector, 1 a cluster, 1 reserved, 2 FATs, media 0xFE.
  const std::string path = DosImage(dir, {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0', 0x00, 0x04, 0x01,
                                          0x01, 0x00, 0x02, 0xC0, 0x00, 0xD0, 0x04, 0xFE, 0x02, 0x00, 0x08, 0x00});
  // Sectors are checked against the 26 of a LANWORD track, so 9 to 26 are told as missing although
  // this format has only 8.
  EXPECT_EQ(Info(path), "1\n" + path + ": D88, 1 disk\n" +
                            "  name \"DOS\", media 2HD (0x20), not write-protected (0x00)\n"
                            "  tracks 0.0 to 76.1: MFM, 8 sectors of 1024 bytes, sectors 9, 10, 11, 12, 13, 14, 15, "
                            "16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 missing\n"
                            "  not a LANWORD disk: the system cylinder holds no volume record (cylinder 1 head 0 "
                            "sector 1 gives status 0xC0); it looks like an MS-DOS FAT disk of 77 cylinders, 2 heads, "
                            "8 sectors of 1024 bytes a track\n");
  // The same words from every command that meets it.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"ls", path}, {"cat", path, "1"}, {"get", "-d", dir.Path(""), path}, {"check", path}}) {
    std::string out, err;
    EXPECT_EQ(lwdisk::RunLwdisk(args, out, err, TerminalCharset::Utf8), 1) << args[0];
    // The streams are joined because the wording matters here, not which of the two a command
    // uses.
    EXPECT_NE((out + err).find(": not a LANWORD disk: the system cylinder holds no volume record (cylinder 1 head 0 "
                               "sector 1 gives status 0xC0); it looks like an MS-DOS FAT disk of 77 cylinders"),
              std::string::npos)
        << args[0] << ": " << out << err;
  }
}

// What the disk is, as info says it and as its status tells: 0 a sound
// LANWORD disk, 1 one damaged or foreign, 2 an image that does not read.
TEST(LwdiskInfo, TellsWhatADiskIsAndSaysItInItsStatus) {
  test::TempDir dir;
  struct Case {
    const char* what;
    // Each edit gets a fresh sound disk with one document, so the cases do not build on each
    // other.
    std::function<void(DiskImage&)> edit;
    int status;
    // A part of the report. Where it ends in a line feed, it also shows that nothing follows on
    // that line: the index sector that does not read gets no hint of a repair, unlike the blank
    // map.
    const char* says;
  } cases[] = {
      {"sound", [](DiskImage&) {}, 0, "a LANWORD disk: volume ABCD, 1 document"},
      {"map zeroed",
       [](DiskImage& i) { test::PutRecord(i, 1, 0, 2, Record{}); }, 1,
       "a LANWORD disk with damaged tables: the cylinder map is blank (lwdisk check --repair may mend it)"},
      {"count too high",
       [](DiskImage& i) {
         // Changing one byte of the record as read keeps its other fields, so the disk is still
         // taken for a LANWORD one and only its count is wrong.
         Record r = test::RecordView(i, 1, 0, 1);
         r[lw::volume::kDocumentCount] = 200;
         test::PutRecord(i, 1, 0, 1, r);
       },
       1, "the volume record counts 200 documents, more than the 48 an index holds (lwdisk check --repair may mend it)"},
      {"an index sector that does not read", [](DiskImage& i) { FindTrack(i, 1, 0)->sectors[5].status = 0xB0; }, 1,
       "a LANWORD disk with damaged tables: index slot 2 does not read (cylinder 1 head 0 sector 6 gives status 0xB0)\n"},
      {"unformatted", [](DiskImage& i) { i.tracks.clear(); }, 1,
       "not a LANWORD disk: the system cylinder holds no volume record (cylinder 1 head 0 sector 1 gives status "
       "0xE0); it looks like an unformatted disk (the image holds no sectors)"},
      {"formatted, never written", [](DiskImage& i) { i = FormattedImage(0xE5); }, 1,
       "documents, more than the 48 an index holds; it looks like an empty disk, formatted as 77 cylinders, 2 heads, 26 sectors of 256 bytes a track and never written "
       "(every sector holds 0xE5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskImage image = test::LanwordImage({.documents = {{.slot = 1}}});
    c.edit(image);
    const std::string path = dir.Write("disk.d88", FileOf(*CodecByName("d88"), image));
    const std::string out = Info(path);
    // Two characters are enough, the status being a single digit before the line feed.
    EXPECT_EQ(out.substr(0, 2), std::to_string(c.status) + "\n") << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  // An image that does not read, beside one that does: both told, status 2.
  const std::string good = dir.Write("good.d88", FileOf(*CodecByName("d88"), test::LanwordImage()));
  const std::string bad = dir.Write("bad.d88", std::string(100, 'x'));
  std::string out, err;
  // The image that does not read comes first, to show that the run goes on to the next one; its
  // status 2 outweighs the 0 of the sound disk.
  EXPECT_EQ(lwdisk::RunLwdisk({"info", bad, good}, out, err, TerminalCharset::Utf8), 2);
  EXPECT_NE(out.find("a LANWORD disk: volume"), std::string::npos) << out;
  EXPECT_EQ(err.find("lwdisk: " + bad + ": "), 0u) << err;
  // With no image named, the status is 2 as well.
  EXPECT_EQ(lwdisk::RunLwdisk({"info"}, out, err, TerminalCharset::Utf8), 2);
}

TEST(LwdiskInfo, TellsEveryDiskOfAD88File) {
  test::TempDir dir;
  DiskImage one = test::LanwordImage({.documents = {{.slot = 1}}});
  one.name = "ONE";
  std::vector<uint8_t> file = FileOf(*CodecByName("d88"), one);
  std::vector<uint8_t> other = FileOf(*CodecByName("d88"), FormattedImage(0xE5));
  // A D88 file of several disks is simply their images one after another, each with a header of
  // its own.
  file.insert(file.end(), other.begin(), other.end());
  std::string path = dir.Write("two.d88", file);
  std::string both = Info(path);
  // A find that gives 0 means that the report starts with this text. The first disk is sound, so
  // the status 1 comes from the second, which is formatted but holds no LANWORD tables.
  EXPECT_EQ(both.find("1\n" + path + ": D88, 2 disks\ndisk 1 of 2:\n  name \"ONE\""), 0u) << both;
  EXPECT_NE(both.find("  a LANWORD disk: volume ABCD, 1 document\ndisk 2 of 2:\n  name \"\""), std::string::npos)
      << both;
  EXPECT_NE(both.find("  not a LANWORD disk: "), std::string::npos) << both;
  std::string second = Info(path, {"--disk", "2"});
  // --disk narrows the report to one disk, but the first line still counts both and the chosen
  // disk keeps its number.
  EXPECT_EQ(second.find("1\n" + path + ": D88, 2 disks\ndisk 2 of 2:\n"), 0u) << second;
  EXPECT_EQ(second.find("disk 1 of 2"), std::string::npos) << second;
}

}  // namespace
}  // namespace rovak
