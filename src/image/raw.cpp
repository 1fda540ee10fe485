// Raw images: the sectors' data one after another, tracks in the order
// cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ...
#include <algorithm>

#include "image/codecs.h"

namespace rovak {

namespace {
// A track holds its sectors as the geometry has them, in its room as the file
// had them: numbered 1 up, each of the track's size, none added, none taken away.
bool AsLaidOut(ImageTrack& t) {
  const TrackFormat& f = TrackFormatOf(t.cylinder, t.head);
  const size_t size = static_cast<size_t>(f.SectorBytes());
  if (t.sectors.size() != static_cast<size_t>(f.sectors) || t.FirstRoom().size() != f.TrackBytes()) return false;
  for (size_t i = 0; i < t.sectors.size(); ++i)
    if (t.sectors[i].r != i + 1 || t.sectors[i].data.size() != size ||
        t.sectors[i].data.data() != t.FirstRoom().data() + i * size)
      return false;
  return true;
}

// A new file from the tracks alone: 0xE5 for a sector the image does not hold.
NewFile Fresh(DiskImage& image) {
  image.LoadAll();
  std::vector<uint8_t> out(kRawImageSize, 0xE5);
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
        if (found) std::copy(found->data.begin(), found->data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  NewFile file;
  file.Add(std::move(out));
  return file;
}
}  // namespace

Claim ClaimRaw(const ImageSource& file) { return file.size() == kRawImageSize ? Claim::Size : Claim::None; }

int RawDisks(const ImageSource&) { return 1; }

DiskImage OpenRaw(std::shared_ptr<const ImageSource> file, int disk) {
  if (file->size() != kRawImageSize)
    throw ImageError("a raw image must be exactly " + std::to_string(kRawImageSize) + " bytes");
  if (disk != 1) throw ImageError("a raw image holds one disk");
  DiskImage image;
  image.tracks.reserve(kCylinders * kHeads);
  uint64_t at = 0;
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) {
      ImageTrack& t = image.tracks.emplace_back(c, h);
      t.loaded = false;
      t.offset = at;
      at += TrackFormatOf(c, h).TrackBytes();
      t.end = at;
    }
  image.file = std::move(file);
  image.format = ImageFormat::Raw;
  image.diskSize = kRawImageSize;
  return image;
}

void LoadRaw(const DiskImage& image, ImageTrack& t) {
  std::span<uint8_t> room = t.Hold(static_cast<size_t>(t.end - t.offset));
  image.file->ReadAt(t.offset, room);
  t.sectors = StandardSectors(t.cylinder, t.head, room, t.offset);
}

NewFile EncodeRaw(DiskImage& image) {
  if (image.format != ImageFormat::Raw || !image.file) return Fresh(image);
  // The file holds nothing but the data: each written track is its bytes,
  // unless a sector was given data of another length.
  for (auto& t : image.tracks)
    if (t.Written() && !AsLaidOut(t)) return Fresh(image);
  NewFile file;
  uint64_t at = 0;
  for (auto& t : image.tracks) {
    if (!t.Written()) continue;
    file.Copy(at, t.offset - at);
    file.AddView(t.FirstRoom());  // the sectors' data lies there one after another, as the file holds it
    at = t.end;
  }
  file.Copy(at, image.file->size() - at);
  return file;
}

}  // namespace rovak
