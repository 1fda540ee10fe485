// A floppy as tracks of sectors, the common form of every image format.
// Codecs only turn file bytes into this and back. The image keeps the file it
// was read from in one buffer, and each sector's data is a view into it where
// the file holds the data byte for byte; a write changes the buffer in place.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "floppy/geometry.h"
#include "floppy/sector_device.h"

namespace rovak {

struct ImageSector {
  uint8_t c = 0, h = 0, r = 0, n = 0;  // the sector's ID field
  Density density = Density::MFM;
  uint8_t status = status::kOk;  // what reading it answers
  bool deleted = false;
  bool written = false;     // its data changed since the image was read
  std::span<uint8_t> data;  // in the image's file or in its held room
  size_t fileOffset = 0;    // where its data lies in the file, for codecs that patch in place
};

struct ImageTrack {
  int cylinder = 0;  // physical position
  int head = 0;
  std::vector<ImageSector> sectors;  // in recorded order
};

struct DiskImage {
  std::vector<ImageTrack> tracks;
  bool writeProtected = false;
  std::string name;  // the disk's name where the format records one (D88)
  // What else the file records beside the tracks, as it stands: an IMD
  // file's header line and comment; a D88 header's media and write-protect bytes.
  std::string comment;
  int mediaByte = -1, protectByte = -1;

  // The file, and which codec laid it out ("" for an image made in memory or
  // to be laid out afresh in another format).
  std::vector<uint8_t> file;
  std::string fileFormat;
  // Where this disk lies in the file: a D88 file may hold several.
  size_t diskOffset = 0;
  size_t diskSize = 0;
  int diskNumber = 1;

  DiskImage() = default;
  DiskImage(const DiskImage& other);
  DiskImage& operator=(const DiskImage& other);
  DiskImage(DiskImage&&) noexcept = default;
  DiskImage& operator=(DiskImage&&) noexcept = default;

  // New room for data the file does not hold as it is (a compressed record,
  // an image made in memory), `size` bytes of `fill`.
  std::span<uint8_t> Hold(size_t size, uint8_t fill = 0);
  // `bytes` kept as room of its own.
  std::span<uint8_t> Hold(std::vector<uint8_t> bytes);
  // Puts `bytes` as the sector's data: in place when the length is the same.
  void SetData(ImageSector& s, std::span<const uint8_t> bytes);
  // Whether the sector's data lies in the file, at its fileOffset.
  bool InFile(const ImageSector& s) const;
  // Makes `laidOut` the image's file, in the format `format`: `places` holds,
  // sector by sector in track order, where its data lies in it (kNowhere for a
  // sector the new file holds otherwise, which keeps its data in held room).
  static constexpr size_t kNowhere = SIZE_MAX;
  void Adopt(std::vector<uint8_t> laidOut, std::string format, const std::vector<size_t>& places);

 private:
  std::vector<std::vector<uint8_t>> held_;
};

// A codec's "this is my format, but it is broken".
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every sector of the disk's geometry, one after another: 1,021,696 bytes.
constexpr size_t kRawImageSize = DiskBytes();

// The tracks of the LANWORD geometry over `bytes` (kRawImageSize of them),
// the sectors' data one after another as a raw image holds them.
std::vector<ImageTrack> StandardTracks(std::span<uint8_t> bytes);
// Every sector of the disk's geometry, filled with `fill`.
DiskImage FormattedImage(uint8_t fill = 0xE5);

ImageTrack* FindTrack(DiskImage& image, int cylinder, int head);
const ImageTrack* FindTrack(const DiskImage& image, int cylinder, int head);

}  // namespace rovak
