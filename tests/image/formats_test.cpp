// The three image formats through the image file layer: what a read answers,
// what a write changes, and that an image without a write comes back as it was.
#include <gtest/gtest.h>

#include "driver/program.h"
#include "screens/run_state.h"
#include "floppy/sector_io.h"
#include "image/image_builder.h"
#include "image/image_file.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::D88Sector;
using test::D88Track;
using test::ImdTrack;

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

// A D88 with what emulators' files have: the old header, a gap before the
// first track, tracks absent and out of order, sectors out of order, a name,
// reserved bytes, a deleted sector and one recorded with a data CRC error.
std::vector<uint8_t> OddD88() {
  std::vector<D88Track> tracks;
  D88Track t0{0, {}};
  for (uint8_t r : {3, 1, 2}) t0.sectors.push_back({0, 0, r, 0, 0x40, 0, 0, Bytes(128, r), 0x77});
  D88Track t3{3, {}};  // cylinder 1 head 1
  t3.sectors.push_back({1, 1, 2, 1, 0x00, 0x10, 0x10, Bytes(256, 9), 0});
  t3.sectors.push_back({1, 1, 1, 1, 0x00, 0, 0xB0, Bytes(256, 8), 0});
  D88Track t1{1, {{0, 1, 1, 1, 0x00, 0, 0, Bytes(256, 1), 0}}};
  tracks = {t3, t0, t1};
  return test::BuildD88(tracks, {.oldHeader = true, .name = "ODD DISK", .gap = 5});
}

std::vector<uint8_t> Record(uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r(data.size() + 1, type);
  std::copy(data.begin(), data.end(), r.begin() + 1);
  return r;
}

// An IMD with every record type, compressed records, and cylinder and head maps.
constexpr const char* kOddComment = "two lines\r\nof comment\r\n";
std::vector<ImdTrack> OddImdTracks() {
  ImdTrack fm{0, 0, 0, 0, {1, 2, 3}, {}, {}, {Record(1, Bytes(128, 1)), {2, 0xE5}, Record(3, Bytes(128, 3))}};
  ImdTrack mfm{3, 0, 1, 1, {9, 1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {}};
  mfm.records = {{0},  Record(1, Bytes(256, 1)), {2, 0x11}, Record(3, Bytes(256, 3)), {4, 0x44},
                 Record(5, Bytes(256, 5)), {6, 0x66}, Record(7, Bytes(256, 7)), {8, 0x88}};
  ImdTrack mapped{3, 2, 0, 1, {1, 2}, {7, 2}, {1, 0}, {Record(1, Bytes(256, 21)), {2, 0x22}}};
  return {fm, mfm, mapped};
}
std::vector<uint8_t> OddImd() { return test::BuildImd(OddImdTracks(), kOddComment); }

const ImageCodec& Codec(const char* name) { return *CodecByName(name); }

struct Named {
  const char* what;
  const char* codec;
  std::vector<uint8_t> bytes;
};

std::vector<Named> Images() {
  return {
      {"odd d88", "d88", OddD88()},
      {"lanword d88", "d88", FileOf(CodecOf(ImageFormat::D88), test::PatternedImage())},
      {"odd imd", "imd", OddImd()},
      {"lanword imd", "imd", FileOf(CodecOf(ImageFormat::Imd), test::PatternedImage())},
      {"raw", "raw", FileOf(CodecOf(ImageFormat::Raw), test::PatternedImage())},
  };
}

TEST(ImageFormats, EachIsKnownByItsContentAndSavesToTheIdenticalFile) {
  for (const auto& image : Images()) {
    SCOPED_TRACE(image.what);
    for (const char* name : {"disk.d88", "disk.imd", "disk.img", "disk"})
      EXPECT_EQ(test::Detected(image.bytes, name), Codec(image.codec).format) << name;
    const ImageCodec& codec = Codec(image.codec);
    EXPECT_EQ(FileOf(codec, codec.decode(image.bytes)), image.bytes);
  }
}

TEST(ImageFormats, OddImagesReadAsRecorded) {
  ImageDevice d88(Decode(ImageFormat::D88, OddD88()));
  std::vector<uint8_t> fm(128), mfm(256);
  EXPECT_EQ(d88.Read({0, 0, 3}, Density::FM, fm), status::kOk);
  EXPECT_EQ(fm, Bytes(128, 3));
  EXPECT_EQ(d88.Read({1, 1, 2}, Density::MFM, mfm), status::kOkDeletedMark);
  EXPECT_EQ(d88.Read({1, 1, 1}, Density::MFM, mfm), 0xB0);
  EXPECT_EQ(mfm, Bytes(256, 8));
  EXPECT_EQ(d88.Read({1, 0, 1}, Density::MFM, mfm), status::kNoId);   // an absent track
  EXPECT_EQ(d88.Read({0, 1, 2}, Density::MFM, mfm), status::kNoSector);
  EXPECT_EQ(d88.Read({0, 0, 1}, Density::MFM, mfm), status::kNoId);   // the FM track seen in MFM

  // Sector records: 0 unavailable, 1 normal, 2 compressed, 3-4 deleted, 5-6 data error, 7-8 both.
  ImageDevice imd(Decode(ImageFormat::Imd, OddImd()));
  const uint8_t expected[] = {0x00, 0x00, 0x10, 0x10, 0xB0, 0xB0, 0xB0, 0xB0};
  for (int r = 1; r <= 8; ++r)
    EXPECT_EQ(imd.Read({0, 1, r}, Density::MFM, mfm), expected[r - 1]) << "record type " << r;
  EXPECT_EQ(imd.Read({0, 1, 2}, Density::MFM, mfm), status::kOk);
  EXPECT_EQ(mfm, std::vector<uint8_t>(256, 0x11));
  EXPECT_EQ(imd.Read({0, 1, 9}, Density::MFM, mfm), status::kNoSector);  // unavailable
  EXPECT_EQ(imd.Read({0, 0, 2}, Density::FM, fm), status::kOk);
  EXPECT_EQ(fm, std::vector<uint8_t>(128, 0xE5));
  EXPECT_EQ(imd.Read({0, 0, 1}, Density::MFM, mfm), status::kNoId);
  // The maps give the sectors' IDs: track 2.0 holds sectors that call themselves 7.1 and 2.0.
  EXPECT_EQ(imd.Read({2, 0, 1}, Density::MFM, mfm), status::kNoSector);
  EXPECT_EQ(imd.Read({2, 0, 2}, Density::MFM, mfm), status::kOk);
}

TEST(ImageFormats, AnMfmTrackZeroIsNoLanwordDisk) {
  std::vector<D88Track> tracks = {{0, {{0, 0, 1, 1, 0x00, 0, 0, Bytes(256, 0), 0}}}};
  ImageDevice d88(Decode(ImageFormat::D88, test::BuildD88(tracks)));
  std::vector<uint8_t> fm(128);
  EXPECT_EQ(d88.Read({0, 0, 1}, Density::FM, fm), status::kNoId);
}

// The file after writing every sector in `at` with its data inverted, and the
// sectors as they read back from it.
struct Written {
  std::vector<uint8_t> before, after;
};

Written WriteAndCommit(const std::string& path, const std::vector<SectorAddress>& at) {
  Written w;
  w.before = test::ReadFile(path);
  auto file = ImageFile::Open(path);
  for (const auto& a : at) {
    Density d = TrackDensity(a.cylinder, a.head);
    std::vector<uint8_t> data(SectorBytes(d));
    EXPECT_EQ(file->device().Read(a, d, data), status::kOk);
    for (auto& b : data) b = static_cast<uint8_t>(~b);
    EXPECT_EQ(file->device().Write(a, d, data), status::kOk);
  }
  file->Commit();
  w.after = test::ReadFile(path);
  return w;
}

TEST(ImageFormats, AWriteChangesOnlyThatSectorsDataBytes) {
  test::TempDir dir;
  const std::vector<SectorAddress> at = {{0, 0, 26}, {1, 0, 1}, {40, 1, 13}};
  for (const auto& image : Images()) {
    if (std::string(image.what).find("lanword") == std::string::npos && std::string(image.codec) != "raw")
      continue;
    SCOPED_TRACE(image.what);
    std::string path = dir.Write(std::string("disk.") + image.codec, image.bytes);
    Written w = WriteAndCommit(path, at);
    ASSERT_EQ(w.after.size(), w.before.size());
    size_t changed = 0;
    for (size_t i = 0; i < w.after.size(); ++i) changed += w.after[i] != w.before[i];
    EXPECT_EQ(changed, 128u + 256u + 256u);  // every data byte inverted, nothing else
    // And the changed bytes are those sectors' data.
    ImageDevice before(Codec(image.codec).decode(w.before));
    ImageDevice after(Codec(image.codec).decode(w.after));
    for (const auto& t : before.image().tracks)
      for (const auto& s : t.sectors) {
        std::vector<uint8_t> was(s.data.size()), now(s.data.size());
        SectorAddress a{t.cylinder, t.head, s.r};
        before.Read(a, s.density, was);
        after.Read(a, s.density, now);
        bool hit = false;
        for (const auto& x : at) hit |= x.cylinder == a.cylinder && x.head == a.head && x.sector == a.sector;
        if (hit)
          for (auto& b : was) b = static_cast<uint8_t>(~b);
        ASSERT_EQ(now, was) << a.cylinder << "." << a.head << "." << a.sector;
      }
  }
}

TEST(ImageFormats, AWrittenImdRecordBecomesNormalAndCompressedStaysCompressedWhileItCan) {
  const std::vector<uint8_t> original = OddImd();
  DiskImage image = Decode(ImageFormat::Imd, original);
  ImageDevice device(image);
  // Track 0.1 follows track 0.0; its records: 9 unavailable, then types 1 to 8 for sectors 1 to 8.
  auto recordAt = [](int r) {
    size_t at = test::BuildImd({OddImdTracks()[0]}, kOddComment).size() + 5 + 9 + 1;
    for (int k = 1; k < r; ++k) at += k % 2 == 0 ? 2 : 257;
    return at;
  };

  // Same byte throughout into the compressed, deleted record (type 4): the
  // write lays down a normal mark, so it becomes a compressed normal record (type 2).
  std::vector<uint8_t> same(256, 0x5A);
  ASSERT_EQ(device.Write({0, 1, 4}, Density::MFM, same), status::kOk);
  std::vector<uint8_t> once = FileOf(CodecOf(ImageFormat::Imd), device.image());
  ASSERT_EQ(once.size(), original.size());
  size_t at4 = recordAt(4);
  EXPECT_EQ(original[at4], 4);
  for (size_t i = 0; i < once.size(); ++i) {
    if (i != at4 && i != at4 + 1) {
      ASSERT_EQ(once[i], original[i]) << i;
    }
  }
  EXPECT_EQ(once[at4], 2);
  EXPECT_EQ(once[at4 + 1], 0x5A);

  // Mixed data into the compressed record with a data error (type 6): it becomes a
  // full normal record (type 1); the records around it stay as they were.
  std::vector<uint8_t> mixed = Bytes(256, 0x30);
  ASSERT_EQ(device.Write({0, 1, 6}, Density::MFM, mixed), status::kOk);
  std::vector<uint8_t> twice = FileOf(CodecOf(ImageFormat::Imd), device.image());
  size_t at6 = recordAt(6);
  ASSERT_EQ(twice.size(), original.size() + 255);
  EXPECT_TRUE(std::equal(once.begin(), once.begin() + at6, twice.begin()));
  EXPECT_EQ(twice[at6], 1);
  EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), twice.begin() + at6 + 1));
  EXPECT_TRUE(std::equal(once.begin() + at6 + 2, once.end(), twice.begin() + at6 + 257));

  // And both read back cleanly with their new data.
  ImageDevice again(Decode(ImageFormat::Imd, twice));
  std::vector<uint8_t> data(256);
  EXPECT_EQ(again.Read({0, 1, 6}, Density::MFM, data), status::kOk);
  EXPECT_EQ(data, mixed);
  EXPECT_EQ(again.Read({0, 1, 4}, Density::MFM, data), status::kOk);
  EXPECT_EQ(data, same);
}

TEST(ImageFormats, AWrittenD88SectorLosesItsErrorAndDeletedMarks) {
  std::vector<D88Track> tracks = {{0, {{0, 0, 1, 0, 0x40, 0, 0, Bytes(128, 1), 3}}},
                                  {1, {{0, 1, 1, 1, 0, 0x10, 0x10, Bytes(256, 2), 4}, {0, 1, 2, 1, 0, 0, 0xB0, Bytes(256, 3), 5}}}};
  std::vector<uint8_t> original = test::BuildD88(tracks, {.name = "MARKS"});
  ImageDevice device(Decode(ImageFormat::D88, original));
  std::vector<uint8_t> data(256, 0x40);
  for (int r : {1, 2}) ASSERT_EQ(device.Write({0, 1, r}, Density::MFM, data), status::kOk);
  std::vector<uint8_t> out = FileOf(CodecOf(ImageFormat::D88), device.image());
  ASSERT_EQ(out.size(), original.size());
  ImageDevice again(Decode(ImageFormat::D88, out));
  std::vector<uint8_t> back(256);
  for (int r : {1, 2}) {
    EXPECT_EQ(again.Read({0, 1, r}, Density::MFM, back), status::kOk) << r;
    EXPECT_EQ(back, data);
  }
  // Besides the data, only the deleted and status bytes of the written sectors changed.
  size_t changedOutsideData = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] != original[i] && out[i] != 0x40) ++changedOutsideData;
  EXPECT_EQ(changedOutsideData, 3u);  // sector 1's deleted and status bytes, sector 2's status byte
}

TEST(ImageFormats, AD88SectorWithAShortDataFieldIsLaidOutAgainWhenWritten) {
  // Sector 2 of track 0.1 records only 100 bytes; written, it gets its 256.
  std::vector<D88Track> tracks = {{0, {{0, 0, 1, 0, 0x40, 0, 0, Bytes(128, 1), 3}}},
                                  {1, {{0, 1, 1, 1, 0, 0, 0, Bytes(256, 2), 4}, {0, 1, 2, 1, 0, 0, 0, Bytes(100, 3), 5}}}};
  std::vector<uint8_t> original = test::BuildD88(tracks, {.name = "SHORT"});
  ImageDevice device(Decode(ImageFormat::D88, original));
  std::vector<uint8_t> data = Bytes(256, 0x40);
  ASSERT_EQ(device.Write({0, 1, 2}, Density::MFM, data), status::kOk);
  std::vector<uint8_t> out = FileOf(CodecOf(ImageFormat::D88), device.image());
  ASSERT_EQ(out.size(), original.size() + 156);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 0x1C, out.begin()));  // name, reserved, marks
  tracks[1].sectors[1].data = data;
  EXPECT_EQ(out, test::BuildD88(tracks, {.name = "SHORT"}));
}

// A D88 file may hold several disks one after another, each with its header.
TEST(ImageFormats, AWriteToOneDiskOfAD88FileKeepsEveryOtherByteOfTheFile) {
  const std::vector<uint8_t> first = OddD88();
  std::vector<D88Track> tracks = {{0, {{0, 0, 1, 0, 0x40, 0, 0, Bytes(128, 1), 3}}},
                                  {1, {{0, 1, 1, 1, 0, 0, 0, Bytes(256, 2), 4}, {0, 1, 2, 1, 0, 0, 0, Bytes(100, 3), 5}}}};
  const std::vector<uint8_t> second = test::BuildD88(tracks, {.name = "SECOND", .gap = 3});
  std::vector<uint8_t> file = first;
  file.insert(file.end(), second.begin(), second.end());
  file.insert(file.end(), first.begin(), first.end());  // a third disk behind it
  ASSERT_EQ(CodecOf(ImageFormat::D88).disks(*MemorySource(file)), 3);
  EXPECT_THROW(Decode(ImageFormat::D88, file, 4), ImageError);
  EXPECT_EQ(Decode(ImageFormat::D88, file, 1).tracks.size(), Decode(ImageFormat::D88, first).tracks.size());

  ImageDevice device(Decode(ImageFormat::D88, file, 2));
  EXPECT_EQ(device.image().name, "SECOND");
  std::vector<uint8_t> data = Bytes(256, 0x40);
  std::vector<uint8_t> back(256);
  ASSERT_EQ(device.Read({0, 1, 1}, Density::MFM, back), status::kOk);
  EXPECT_EQ(back, Bytes(256, 2));

  // In place: the sector's data bytes and nothing else.
  ASSERT_EQ(device.Write({0, 1, 1}, Density::MFM, data), status::kOk);
  std::vector<uint8_t> out = FileOf(Codec("d88"), device.image());
  ASSERT_EQ(out.size(), file.size());
  const size_t data1 = first.size() + 688 + 3 + 16 + 128 + 16;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < data1 || i >= data1 + 256) {
      ASSERT_EQ(out[i], file[i]) << i;
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + data1, out.begin() + data1 + 256), data);

  // The short sector written: that disk alone laid out again, the disks around it as they were.
  ASSERT_EQ(device.Write({0, 1, 2}, Density::MFM, data), status::kOk);
  out = FileOf(Codec("d88"), device.image());
  tracks[1].sectors[0].data = data;
  tracks[1].sectors[1].data = data;
  std::vector<uint8_t> expected = first;
  std::vector<uint8_t> laidOut = test::BuildD88(tracks, {.name = "SECOND"});
  expected.insert(expected.end(), laidOut.begin(), laidOut.end());
  expected.insert(expected.end(), first.begin(), first.end());
  EXPECT_EQ(out, expected);
  ImageDevice third(Decode(ImageFormat::D88, out, 3));
  EXPECT_EQ(FileOf(Codec("d88"), third.image()), out);
}

TEST(ImageFormats, AWriteProtectedD88EndsTheRunThroughTheDiskErrorReport) {
  test::TempDir dir;
  std::vector<uint8_t> bytes = FileOf(CodecOf(ImageFormat::D88), test::PatternedImage());
  bytes[0x1A] = 0x10;
  std::string path = dir.Write("disk.d88", bytes);
  auto file = ImageFile::Open(path);
  test::ScriptedConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  rovak::Run run(console, clock);
  run.units[1] = run.disk.device = &file->device();
  run.disk.drive.driveUnit = 1;
  run.disk.drive.cylinder = 1;
  run.disk.drive.sector = 2;
  ReadSector(run.disk, 0);  // reading is allowed
  try {
    WriteSector(run.disk, 0);
    ADD_FAILURE() << "written";
  } catch (const DiskError& error) {
    try {
      ReportDiskError(run, error);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 1);
    }
  }
  EXPECT_EQ(console.screen().Row(19), " FDno: 1  Cilinder: 01   Head: 0   Sector: 02  Status: 7000");
  file->Commit();
  EXPECT_EQ(test::ReadFile(path), bytes);
}

}  // namespace
}  // namespace rovak
