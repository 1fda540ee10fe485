// The seam between the program and a floppy: one sector in or out, answered
// with the status byte the disk BIOS would give.
#pragma once
#include <cstdint>
#include <span>

#include "floppy/geometry.h"

namespace rovak {

// Disk BIOS status bytes the program and the devices speak.
namespace status {
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kOkDeletedMark = 0x10;   // read past a deleted data mark; counts as success
constexpr uint8_t kDeviceFault = 0x40;
constexpr uint8_t kNotReady = 0x60;
constexpr uint8_t kWriteProtected = 0x70;
constexpr uint8_t kIdCrc = 0xA0;
constexpr uint8_t kDataCrc = 0xB0;
constexpr uint8_t kNoSector = 0xC0;        // the track holds no such sector
constexpr uint8_t kNoId = 0xE0;            // the track holds no sector at all
constexpr uint8_t kNoAddressMark = 0xF0;
}  // namespace status

struct SectorAddress {
  int cylinder = 0;
  int head = 0;
  int sector = 0;  // counted from 1
};

class SectorDevice {
 public:
  virtual ~SectorDevice() = default;
  // `data` holds exactly SectorBytes(density) bytes.
  virtual uint8_t Read(const SectorAddress& at, Density density, std::span<uint8_t> data) = 0;
  virtual uint8_t Write(const SectorAddress& at, Density density, std::span<const uint8_t> data) = 0;
};

}  // namespace rovak
