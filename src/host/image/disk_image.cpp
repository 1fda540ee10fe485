/*
 * Keeps each sector's data view pointing into memory its image owns, which is either the file
 * buffer or a block of held room. Copying an image rebases the views onto the copied buffers,
 * while a move leaves them valid because moved vectors keep their storage. Adopt swaps in a newly
 * laid out file, and Hold supplies room for data that no file holds. The remaining functions build
 * the standard track list over a flat buffer and look tracks up.
 */
#include "host/image/disk_image.h"

#include <algorithm>

namespace rovak {

namespace {
bool Within(std::span<const uint8_t> part, const std::vector<uint8_t>& whole) {
  return !whole.empty() && part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}
}  // namespace

DiskImage::DiskImage(const DiskImage& other)
    : tracks(other.tracks),
      writeProtected(other.writeProtected),
      name(other.name),
      comment(other.comment),
      mediaByte(other.mediaByte),
      protectByte(other.protectByte),
      file(other.file),
      fileFormat(other.fileFormat),
      diskOffset(other.diskOffset),
      diskSize(other.diskSize),
      diskNumber(other.diskNumber),
      held_(other.held_) {
  // The copied views still look into the other image's buffers.
  for (auto& t : tracks)
    for (auto& s : t.sectors) {
      if (s.data.empty()) continue;
      // Rebases by distance: a view starting 704 bytes into the source buffer gets the same length
      // 704 bytes into the copy. False means the view lies elsewhere, so the next buffer is tried.
      auto moved = [&](const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
        if (!Within(s.data, from)) return false;
        s.data = {to.data() + (s.data.data() - from.data()), s.data.size()};
        return true;
      };
      if (moved(other.file, file)) continue;
      for (size_t i = 0; i < held_.size(); ++i)
        if (moved(other.held_[i], held_[i])) break;
    }
}

DiskImage& DiskImage::operator=(const DiskImage& other) {
  // The temporary selects the move assignment, so this does not recurse, and if copying throws,
  // the target is still unchanged.
  if (this != &other) *this = DiskImage(other);
  return *this;
}

std::span<uint8_t> DiskImage::Hold(size_t size, uint8_t fill) {
  // Each block keeps its place when more are added, so the views stay good.
  held_.emplace_back(size, fill);
  return held_.back();
}

std::span<uint8_t> DiskImage::Hold(std::vector<uint8_t> bytes) {
  held_.push_back(std::move(bytes));
  return held_.back();
}

void DiskImage::SetData(ImageSector& s, std::span<const uint8_t> bytes) {
  // A different length moves the sector to held room, so InFile turns false and EncodeD88 lays the
  // disk out again instead of patching.
  if (bytes.size() != s.data.size()) s.data = Hold(bytes.size());
  std::copy(bytes.begin(), bytes.end(), s.data.begin());
}

bool DiskImage::InFile(const ImageSector& s) const {
  return Within(s.data, file) && s.fileOffset + s.data.size() <= file.size() &&
         s.data.data() == file.data() + s.fileOffset;
}

void DiskImage::Adopt(std::vector<uint8_t> laidOut, std::string format, const std::vector<size_t>& places) {
  size_t k = 0;
  for (auto& t : tracks)
    for (auto& s : t.sectors) {
      // Counts every sector, including those marked kNowhere; at() throws if the list is shorter
      // than the tracks.
      size_t at = places.at(k++);
      if (at != kNowhere) {
        // Only the view is redirected, so the new file must already contain the data. The pointer
        // outlives the move below, which hands over the same buffer.
        s.data = {laidOut.data() + at, s.data.size()};
        s.fileOffset = at;
      } else if (Within(s.data, file)) {
        // The old file goes; the data stays.
        std::span<uint8_t> room = Hold(s.data.size());
        std::copy(s.data.begin(), s.data.end(), room.begin());
        s.data = room;
      }
    }
  file = std::move(laidOut);
  fileFormat = std::move(format);
}

std::vector<ImageTrack> StandardTracks(std::span<uint8_t> bytes) {
  std::vector<ImageTrack> tracks;
  size_t at = 0;
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) {
      // Tracks run by cylinder, then head, and sector numbers start at 1; the offset runs on
      // across tracks, so `bytes` must cover the whole geometry.
      ImageTrack track{c, h, {}};
      const TrackFormat& f = TrackFormatOf(c, h);
      track.sectors.reserve(static_cast<size_t>(f.sectors));
      for (int r = 1; r <= f.sectors; ++r) {
        ImageSector s;
        s.c = static_cast<uint8_t>(c);
        s.h = static_cast<uint8_t>(h);
        s.r = static_cast<uint8_t>(r);
        s.n = static_cast<uint8_t>(f.lengthCode);
        s.density = f.density;
        s.data = bytes.subspan(at, static_cast<size_t>(f.SectorBytes()));
        s.fileOffset = at;
        at += s.data.size();
        track.sectors.push_back(s);
      }
      tracks.push_back(std::move(track));
    }
  return tracks;
}

DiskImage FormattedImage(uint8_t fill) {
  DiskImage image;
  // The data sits in held room and the file stays empty, so InFile is false for these sectors
  // until a codec's layout is adopted.
  image.tracks = StandardTracks(image.Hold(kRawImageSize, fill));
  return image;
}

ImageTrack* FindTrack(DiskImage& image, int cylinder, int head) {
  for (auto& t : image.tracks)
    if (t.cylinder == cylinder && t.head == head) return &t;
  return nullptr;
}

const ImageTrack* FindTrack(const DiskImage& image, int cylinder, int head) {
  return FindTrack(const_cast<DiskImage&>(image), cylinder, head);
}

}  // namespace rovak
