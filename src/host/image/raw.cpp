// Raw images: the sectors' data one after another, tracks in the order
// cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ...
#include <algorithm>

#include "host/image/codecs.h"

namespace rovak {

bool RecogniseRaw(std::span<const uint8_t> bytes) { return bytes.size() == kRawImageSize; }

int RawDisks(std::span<const uint8_t>) { return 1; }

DiskImage DecodeRaw(std::vector<uint8_t> file, int disk) {
  if (file.size() != kRawImageSize)
    throw ImageError("a raw image must be exactly " + std::to_string(kRawImageSize) + " bytes");
  if (disk != 1) throw ImageError("a raw image holds one disk");
  DiskImage image;
  image.tracks = StandardTracks(file);
  image.file = std::move(file);
  image.fileFormat = "raw";
  image.diskSize = kRawImageSize;
  return image;
}

const std::vector<uint8_t>& EncodeRaw(DiskImage& image) {
  // A raw file holds nothing but the data: a write has already changed it,
  // unless the sector was given data of another length.
  bool inPlace = image.fileFormat == "raw";
  for (const auto& t : image.tracks)
    for (const auto& s : t.sectors)
      if (s.written && !image.InFile(s)) inPlace = false;
  if (inPlace) return image.file;

  std::vector<uint8_t> out(kRawImageSize, 0xE5);  // 0xE5 for a sector the other format did not hold
  // Where each sector goes, in track order as Adopt takes them.
  std::vector<size_t> first(image.tracks.size() + 1, 0);
  for (size_t t = 0; t < image.tracks.size(); ++t) first[t + 1] = first[t] + image.tracks[t].sectors.size();
  std::vector<size_t> places(first.back(), DiskImage::kNowhere);
  size_t at = 0;
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) {
      const ImageTrack* track = FindTrack(image, c, h);
      const TrackFormat& f = TrackFormatOf(c, h);
      const size_t bytes = static_cast<size_t>(f.SectorBytes());
      for (int r = 1; r <= f.sectors; ++r, at += bytes) {
        const ImageSector* found = nullptr;
        if (track)
          for (const auto& s : track->sectors)
            if (s.r == r && s.data.size() == bytes) found = &s;
        if (!found) continue;
        std::copy(found->data.begin(), found->data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        places[first[static_cast<size_t>(track - image.tracks.data())] +
               static_cast<size_t>(found - track->sectors.data())] = at;
      }
    }
  image.Adopt(std::move(out), "raw", places);
  image.diskOffset = 0;
  image.diskSize = kRawImageSize;
  return image.file;
}

}  // namespace rovak
