// A floppy as tracks of sectors, the common form of every image format.
// Codecs only turn file bytes into this and back. An image read from a file
// lists the file's tracks when it is opened and reads a track's sectors when
// one of them is first asked for; each sector's data lies in room its track
// holds, and a write changes it there.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "floppy/geometry.h"
#include "floppy/sector_device.h"
#include "image/file_bytes.h"

namespace rovak {

// The image formats; None for an image made in memory.
enum class ImageFormat : uint8_t { None, D88, Imd, Hfe, Raw };

struct ImageSector {
  uint8_t c = 0, h = 0, r = 0, n = 0;  // the sector's ID field
  Density density = Density::MFM;
  uint8_t status = status::kOk;  // what reading it answers
  bool deleted = false;
  bool written = false;     // its data changed since the image was read
  std::span<uint8_t> data;  // in its track's room
  uint64_t fileOffset = 0;  // where its data lies in the file, where the file holds it as it is
};

struct ImageTrack {
  int cylinder = 0;  // physical position
  int head = 0;
  std::vector<ImageSector> sectors;  // in recorded order, once read
  // False for a track the container lists and whose sectors are not read yet.
  bool loaded = true;
  // Where the track lies in the file, as its codec counts (for a D88 or IMD
  // track, from its first byte to behind its last).
  uint64_t offset = 0, end = 0;

  ImageTrack() = default;
  ImageTrack(int c, int h, std::vector<ImageSector> s = {}) : cylinder(c), head(h), sectors(std::move(s)) {}
  ImageTrack(const ImageTrack& other);
  ImageTrack& operator=(const ImageTrack& other);
  ImageTrack(ImageTrack&&) noexcept = default;
  ImageTrack& operator=(ImageTrack&&) noexcept = default;

  // Room of the track's own, `size` bytes of `fill`, or `bytes` kept; a
  // block keeps its place when more are added.
  std::span<uint8_t> Hold(size_t size, uint8_t fill = 0);
  std::span<uint8_t> Hold(std::vector<uint8_t> bytes);
  // The first block held: where a codec reads the track's bytes.
  std::span<uint8_t> FirstRoom();
  bool Written() const;

 private:
  std::vector<std::vector<uint8_t>> room_;
};

struct DiskImage {
  std::vector<ImageTrack> tracks;
  bool writeProtected = false;
  std::string name;  // the disk's name where the format records one (D88)
  // What else the file records beside the tracks, as it stands: an IMD
  // file's header line and comment; a D88 header's media and write-protect bytes.
  std::string comment;
  int mediaByte = -1, protectByte = -1;

  // The file the image was read from and its format (None, and no file, for
  // an image made in memory or to be laid out afresh in another format).
  ImageFormat format = ImageFormat::None;
  std::shared_ptr<const ImageSource> file;
  // Where this disk lies in the file: a D88 file may hold several.
  uint64_t diskOffset = 0;
  uint64_t diskSize = 0;
  int diskNumber = 1;
  // Why the tracks after the last one listed could not be listed (an IMD
  // file's walk met a fault); empty when the list is whole. Asking for a
  // track not listed throws it.
  std::string listFault;

  // The track at that place, its sectors read if they are not yet; nullptr
  // when the image has none there. Throws ImageError for a broken track.
  ImageTrack* Track(int cylinder, int head);
  // Reads the track's sectors if they are not yet.
  void Load(ImageTrack& track);
  // Every track read: for what looks at the whole disk.
  void LoadAll();
  // Every track read and the file forgotten: the image stands alone, to be
  // laid out afresh.
  void Detach();
  // Puts `bytes` as the sector's data: in place when the length is the same.
  static void SetData(ImageTrack& track, ImageSector& s, std::span<const uint8_t> bytes);
  bool Written() const;
};

// Every sector of the disk's geometry, one after another: 1,021,696 bytes.
constexpr size_t kRawImageSize = DiskBytes();

// The track at that place of the LANWORD geometry over `bytes` (its
// TrackBytes of them), the sectors' data one after another as a raw image
// holds them from `fileOffset` on.
std::vector<ImageSector> StandardSectors(int cylinder, int head, std::span<uint8_t> bytes, uint64_t fileOffset);
// Every sector of the disk's geometry, filled with `fill`.
DiskImage FormattedImage(uint8_t fill = 0xE5);

// The track at that place as the image holds it, read or not; nullptr when none.
ImageTrack* FindTrack(DiskImage& image, int cylinder, int head);
const ImageTrack* FindTrack(const DiskImage& image, int cylinder, int head);

}  // namespace rovak
