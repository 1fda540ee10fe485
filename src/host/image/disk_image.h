// A floppy as tracks of sectors, the common form of every image format.
// Codecs only turn file bytes into this and back.
#pragma once
#include <cstdint>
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
  std::vector<uint8_t> data;
  bool written = false;  // its data changed since the image was read
  size_t fileOffset = 0; // where its data lies in the file it came from, for codecs that patch in place
};

struct ImageTrack {
  int cylinder = 0;  // physical position
  int head = 0;
  std::vector<ImageSector> sectors;  // in recorded order
};

struct DiskImage {
  std::vector<ImageTrack> tracks;
  bool writeProtected = false;
  std::vector<uint8_t> original;  // the file as read; codecs keep what they do not model
};

// A codec's "this is my format, but it is broken".
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every sector of the disk's geometry, one after another: 1,021,696 bytes.
constexpr size_t kRawImageSize = DiskBytes();

// Every sector of the disk's geometry, filled with `fill`.
DiskImage FormattedImage(uint8_t fill = 0xE5);

ImageTrack* FindTrack(DiskImage& image, int cylinder, int head);
const ImageTrack* FindTrack(const DiskImage& image, int cylinder, int head);

}  // namespace rovak
