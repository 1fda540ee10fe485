// Raw images: the sectors' data one after another, tracks in the order
// cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ...
#include <algorithm>

#include "host/image/codecs.h"

namespace rovak {

bool RecogniseRaw(std::span<const uint8_t> bytes) { return bytes.size() == kRawImageSize; }

DiskImage DecodeRaw(std::span<const uint8_t> bytes) {
  if (bytes.size() != kRawImageSize)
    throw ImageError("a raw image must be exactly " + std::to_string(kRawImageSize) + " bytes");
  DiskImage image = FormattedImage();
  size_t at = 0;
  for (auto& track : image.tracks)
    for (auto& s : track.sectors) {
      std::copy_n(bytes.begin() + at, s.data.size(), s.data.begin());
      s.fileOffset = at;
      at += s.data.size();
    }
  image.original.assign(bytes.begin(), bytes.end());
  return image;
}

std::vector<uint8_t> EncodeRaw(const DiskImage& image) {
  std::vector<uint8_t> out;
  out.reserve(kRawImageSize);
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) {
      const ImageTrack* track = FindTrack(image, c, h);
      const TrackFormat& f = TrackFormatOf(c, h);
      const size_t bytes = f.SectorBytes();
      for (int r = 1; r <= f.sectors; ++r) {
        const ImageSector* found = nullptr;
        if (track)
          for (const auto& s : track->sectors)
            if (s.r == r && s.data.size() == bytes) found = &s;
        if (found)
          out.insert(out.end(), found->data.begin(), found->data.end());
        else
          out.insert(out.end(), bytes, 0xE5);  // a sector the other format did not hold
      }
    }
  return out;
}

}  // namespace rovak
