/*
 * Keeps a disk image's tracks, whose sectors are views into blocks of bytes the track owns. Track
 * finds a listed track and passes it through Load, which has the format's codec read its sectors
 * on first use. Because sectors only point at bytes, copying a track must turn its views to the
 * copy's own blocks, and SetData must give data of a new length a block of its own.
 */
#include "image/disk_image.h"

#include <algorithm>

#include "image/codecs.h"

namespace rovak {

namespace {
bool Within(std::span<const uint8_t> part, const std::vector<uint8_t>& whole) {
  return !whole.empty() && part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}
}  // namespace

ImageTrack::ImageTrack(const ImageTrack& other)
    : cylinder(other.cylinder),
      head(other.head),
      sectors(other.sectors),
      loaded(other.loaded),
      offset(other.offset),
      end(other.end),
      room_(other.room_) {
  // The copied views still look into the other track's room.
  for (auto& s : sectors) {
    if (s.data.empty()) continue;
    // The blocks were copied in order, so block i here matches the other track's block i: a view
    // 16 bytes into that one becomes a view 16 bytes into this one.
    for (size_t i = 0; i < room_.size(); ++i)
      if (Within(s.data, other.room_[i])) {
        s.data = {room_[i].data() + (s.data.data() - other.room_[i].data()), s.data.size()};
        break;
      }
  }
}

ImageTrack& ImageTrack::operator=(const ImageTrack& other) {
  // Moving the finished copy hands over its blocks without relocating their bytes, so the views
  // stay right; a copy that throws leaves this track unchanged.
  if (this != &other) *this = ImageTrack(other);
  return *this;
}

std::span<uint8_t> ImageTrack::Hold(size_t size, uint8_t fill) {
  room_.emplace_back(size, fill);
  return room_.back();
}

std::span<uint8_t> ImageTrack::Hold(std::vector<uint8_t> bytes) {
  room_.push_back(std::move(bytes));
  return room_.back();
}

std::span<uint8_t> ImageTrack::FirstRoom() { return room_.empty() ? std::span<uint8_t>() : room_.front(); }

bool ImageTrack::Written() const {
  return std::any_of(sectors.begin(), sectors.end(), [](const ImageSector& s) { return s.written; });
}

ImageTrack* DiskImage::Track(int cylinder, int head) {
  ImageTrack* t = FindTrack(*this, cylinder, head);
  if (!t) {
    if (!listFault.empty()) throw ImageError(listFault);
    return nullptr;
  }
  Load(*t);
  return t;
}

void DiskImage::Load(ImageTrack& track) {
  if (track.loaded) return;
  CodecOf(format).load(*this, track);
  track.loaded = true;
}

void DiskImage::LoadAll() {
  for (auto& t : tracks) Load(t);
  if (!listFault.empty()) throw ImageError(listFault);
}

void DiskImage::Detach() {
  // Must come before the reset, since Load picks the codec by format and the codec reads through
  // file.
  LoadAll();
  file.reset();
  format = ImageFormat::None;
  for (auto& t : tracks) t.offset = t.end = 0;
}

void DiskImage::SetData(ImageTrack& track, ImageSector& s, std::span<const uint8_t> bytes) {
  // The old bytes stay in their block. For a sector marked written, which is left to the caller,
  // the D88 encoder then finds the data outside its recorded place and lays the disk out again.
  if (bytes.size() != s.data.size()) s.data = track.Hold(bytes.size());
  std::copy(bytes.begin(), bytes.end(), s.data.begin());
}

bool DiskImage::Written() const {
  return std::any_of(tracks.begin(), tracks.end(), [](const ImageTrack& t) { return t.Written(); });
}

std::vector<ImageSector> StandardSectors(int c, int h, std::span<uint8_t> bytes, uint64_t fileOffset) {
  std::vector<ImageSector> sectors;
  const TrackFormat& f = TrackFormatOf(c, h);
  sectors.reserve(static_cast<size_t>(f.sectors));
  size_t at = 0;
  for (int r = 1; r <= f.sectors; ++r) {
    ImageSector s;
    s.c = static_cast<uint8_t>(c);
    s.h = static_cast<uint8_t>(h);
    s.r = static_cast<uint8_t>(r);
    s.n = static_cast<uint8_t>(f.lengthCode);
    s.density = f.density;
    s.data = bytes.subspan(at, static_cast<size_t>(f.SectorBytes()));
    // With 256-byte sectors, r = 3 gets fileOffset + 512.
    s.fileOffset = fileOffset + at;
    at += s.data.size();
    sectors.push_back(s);
  }
  return sectors;
}

DiskImage FormattedImage(uint8_t fill) {
  DiskImage image;
  image.tracks.reserve(kCylinders * kHeads);
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) {
      ImageTrack& t = image.tracks.emplace_back(c, h);
      t.sectors = StandardSectors(c, h, t.Hold(TrackFormatOf(c, h).TrackBytes(), fill), 0);
    }
  return image;
}

ImageTrack* FindTrack(DiskImage& image, int cylinder, int head) {
  for (auto& t : image.tracks)
    if (t.cylinder == cylinder && t.head == head) return &t;
  return nullptr;
}

const ImageTrack* FindTrack(const DiskImage& image, int cylinder, int head) {
  // The other overload only reads the image, and the result becomes const again here.
  return FindTrack(const_cast<DiskImage&>(image), cylinder, head);
}

}  // namespace rovak
