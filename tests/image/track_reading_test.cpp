// The image layer a track at a time: which format a file is taken for, what a
// command reads of it, and the new file made of the old one's bytes and the
// tracks written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image/image_builder.h"
#include "image/image_file.h"
#include "lwdisk/common.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Changed(Bytes b, const std::function<void(Bytes&)>& change) {
  change(b);
  return b;
}

TEST(ImageClaims, TheStrongestClaimWinsWhateverTheExtension) {
  const Bytes d88 = FileOf(CodecOf(ImageFormat::D88), test::PatternedImage());
  const Bytes imd = FileOf(CodecOf(ImageFormat::Imd), test::PatternedImage());
  // A raw image whose first sector looks like a D88 header: zeros at 0x1A-0x1B.
  const Bytes raw = Changed(FileOf(CodecOf(ImageFormat::Raw), test::PatternedImage()), [](Bytes& b) {
    std::fill(b.begin() + 0x1A, b.begin() + 0x20, 0);
    test::SetLe32(b, 0x1C, 5000);
  });
  // The same bytes with a header that states the file's size: a D88 of that size.
  const Bytes d88OfRawSize = Changed(raw, [](Bytes& b) {
    test::SetLe32(b, 0x1C, static_cast<uint32_t>(b.size()));
    std::fill(b.begin() + 0x20, b.begin() + 688, 0);
  });
  struct Case {
    const char* what;
    const Bytes& bytes;
    ImageFormat format;
  } cases[] = {
      {"a D88 file", d88, ImageFormat::D88},
      {"an IMD file", imd, ImageFormat::Imd},
      {"a raw image with zeros where a D88 header's bytes are", raw, ImageFormat::Raw},
      {"a D88 header that states a raw image's size", d88OfRawSize, ImageFormat::D88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::Detected(c.bytes), c.format);
    for (const ImageCodec& codec : ImageCodecs())
      for (const char* extension : codec.extensions) {
        if (extension) {
          EXPECT_EQ(test::Detected(c.bytes, std::string("disk") + extension), c.format) << extension;
        }
      }
  }
  // A broken D88 stays a D88 for its message, unless another format claims the file.
  const Bytes cut(d88.begin(), d88.end() - 100);
  EXPECT_EQ(test::Detected(cut, "disk.img"), ImageFormat::D88);
}

TEST(ImageClaims, EveryExtensionOfAFormatMakesAndReadsThatFormat) {
  test::TempDir dir;
  for (const ImageCodec& codec : ImageCodecs())
    for (const char* extension : codec.extensions) {
      if (!extension) continue;
      SCOPED_TRACE(extension);
      const std::string path = dir.Path(std::string("disk") + extension);
      ASSERT_EQ(test::Lwdisk({"format", path}).status, 0);
      EXPECT_EQ(test::Detected(test::ReadFile(path)), codec.format);
      EXPECT_EQ(test::Lwdisk({"ls", path}).out, "Volume     DISK\nDocuments  0\n");
    }
}

// A LANWORD D88 disk with a document on cylinder 2 whose track 40.0 is
// broken: an unknown density byte.
std::string BrokenFarTrack(const test::TempDir& dir) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  Bytes bytes = FileOf(CodecOf(ImageFormat::D88), test::LanwordImage(disk));
  const uint32_t track = test::GetLe32(bytes, test::kD88TrackTable + 4 * 80);
  bytes[track + 6] = 0x80;
  return dir.Write("far.d88", bytes);
}

TEST(TrackReading, ACommandReadsTheTracksItNeedsAndMeetsABrokenOneOnlyThere) {
  test::TempDir dir;
  const std::string path = BrokenFarTrack(dir);
  const std::string fault = "lwdisk: " + path + ": broken d88 image: track 40.0 sector 1 has the unknown density byte 128\n";
  EXPECT_EQ(test::Lwdisk({"ls", path}).status, 0);
  EXPECT_EQ(test::Lwdisk({"cat", path, "1"}).status, 0);
  for (const char* command : {"info", "check"}) {
    SCOPED_TRACE(command);
    const test::LwdiskResult r = test::Lwdisk({command, path});
    EXPECT_EQ(r.status, 2);  // an image that cannot be read
    EXPECT_EQ(r.err, fault);
  }

  // What ls reads, the listing, takes the tracks of cylinders 0 and 1 alone.
  auto file = ImageFile::Open(path);
  DiskSession disk;
  disk.device = &file->device();
  EXPECT_EQ(lwdisk::ReadListing(disk).documents.size(), 1u);
  for (const auto& t : file->image()->image().tracks)
    EXPECT_TRUE(t.cylinder <= 1 || !t.loaded) << t.cylinder << "." << t.head;
}

TEST(TrackReading, TheNewFileIsTheOldOnesBytesAndTheTracksWrittenByEitherWayOfCopying) {
  test::TempDir dir;
  for (const ImageCodec& codec : ImageCodecs())
    for (bool plain : {false, true}) {
      SCOPED_TRACE(std::string(codec.name) + (plain ? " read and written" : " by the kernel"));
      const std::string path = dir.Write(std::string("disk") + codec.extensions[0], FileOf(codec, test::LanwordImage()));
      DiskImage expected = codec.decode(test::ReadFile(path));
      std::vector<uint8_t> data(256, 0x5A);
      ImageDevice reference(expected);
      ASSERT_EQ(reference.Write({30, 1, 7}, Density::MFM, data), status::kOk);

      testing::plainCopies = plain;
      auto file = ImageFile::Open(path);
      ASSERT_EQ(file->device().Write({30, 1, 7}, Density::MFM, data), status::kOk);
      file->Commit();
      testing::plainCopies = false;
      EXPECT_EQ(test::ReadFile(path), FileOf(codec, reference.image()));
      // Only the track written was read.
      int read = 0;
      for (const auto& t : file->image()->image().tracks) read += t.loaded;
      EXPECT_EQ(read, 1);
    }
}

}  // namespace
}  // namespace rovak
