#include "image/image_device.h"

#include <algorithm>

namespace rovak {

ImageSector* ImageDevice::Find(const SectorAddress& at, Density density, uint8_t& failure, ImageTrack*& track) {
  track = image_.Track(at.cylinder, at.head);
  // A track recorded in the other density shows the controller no ID at all.
  bool anyId = false;
  if (track) {
    for (auto& s : track->sectors) {
      if (s.density != density) continue;
      anyId = true;
      if (s.c == at.cylinder && s.h == at.head && s.r == at.sector &&
          s.n == SectorLengthCode(density))
        return &s;
    }
  }
  failure = anyId ? status::kNoSector : status::kNoId;
  return nullptr;
}

uint8_t ImageDevice::Read(const SectorAddress& at, Density density, std::span<uint8_t> data) {
  uint8_t failure = 0;
  ImageTrack* track = nullptr;
  ImageSector* s = Find(at, density, failure, track);
  if (!s) return failure;
  std::fill(data.begin(), data.end(), 0);
  std::copy_n(s->data.begin(), std::min(s->data.size(), data.size()), data.begin());
  if (s->status != status::kOk) return s->status;
  return s->deleted ? status::kOkDeletedMark : status::kOk;
}

uint8_t ImageDevice::Write(const SectorAddress& at, Density density, std::span<const uint8_t> data) {
  if (readOnly_ || image_.writeProtected) return status::kWriteProtected;  // the drive refuses before it seeks
  uint8_t failure = 0;
  ImageTrack* track = nullptr;
  ImageSector* s = Find(at, density, failure, track);
  if (!s) return failure;
  // A write lays down a normal data mark with a good CRC, whatever the sector held before.
  DiskImage::SetData(*track, *s, data);
  s->status = status::kOk;
  s->deleted = false;
  s->written = true;
  return status::kOk;
}

uint8_t FaultyDevice::Read(const SectorAddress& at, Density d, std::span<uint8_t> data) {
  if (++transfers_ == failAt_) return failStatus_;
  return inner_.Read(at, d, data);
}

uint8_t FaultyDevice::Write(const SectorAddress& at, Density d, std::span<const uint8_t> data) {
  if (++transfers_ == failAt_) return failStatus_;
  ++writes_;
  return inner_.Write(at, d, data);
}

}  // namespace rovak
