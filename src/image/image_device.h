#pragma once
#include "floppy/sector_device.h"
#include "image/disk_image.h"

namespace rovak {

// A drive with a disk image in it: finds a sector by its ID on its physical
// track and with the density the transfer asks for, as the controller would.
// A track's sectors are read at its first transfer; a broken track throws
// ImageError then.
class ImageDevice : public SectorDevice {
 public:
  explicit ImageDevice(DiskImage image) : image_(std::move(image)) {}
  uint8_t Read(const SectorAddress& at, Density density, std::span<uint8_t> data) override;
  uint8_t Write(const SectorAddress& at, Density density, std::span<const uint8_t> data) override;
  const DiskImage& image() const { return image_; }
  DiskImage& image() { return image_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

 private:
  ImageSector* Find(const SectorAddress& at, Density density, uint8_t& failure, ImageTrack*& track);
  DiskImage image_;
  bool readOnly_ = false;
};

// No disk in the drive: every transfer answers "not ready".
class EmptyDrive : public SectorDevice {
 public:
  uint8_t Read(const SectorAddress&, Density, std::span<uint8_t>) override { return status::kNotReady; }
  uint8_t Write(const SectorAddress&, Density, std::span<const uint8_t>) override { return status::kNotReady; }
};

// Passes transfers to another device; transfer number `failAt` (counted from 1,
// reads and writes alike) fails with `failStatus` and moves nothing.
class FaultyDevice : public SectorDevice {
 public:
  FaultyDevice(SectorDevice& inner, int failAt, uint8_t failStatus)
      : inner_(inner), failAt_(failAt), failStatus_(failStatus) {}
  uint8_t Read(const SectorAddress& at, Density d, std::span<uint8_t> data) override;
  uint8_t Write(const SectorAddress& at, Density d, std::span<const uint8_t> data) override;
  int transfers() const { return transfers_; }
  int writes() const { return writes_; }

 private:
  SectorDevice& inner_;
  int failAt_;
  uint8_t failStatus_;
  int transfers_ = 0;
  int writes_ = 0;
};

}  // namespace rovak
