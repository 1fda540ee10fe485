#pragma once
#include <array>
#include <cstdint>

namespace rovak {

constexpr int kSectorBufferSize = 1024;
constexpr int kSectorSlotSize = 256;

// Address and buffers of every transfer.
struct DriveState {
  uint16_t driveUnit = 0;  // 0 to 3; device code 0x90 + driveUnit
  uint16_t cylinder = 0;
  uint16_t head = 0;
  uint16_t sector = 0;
  uint16_t status = 0;  // status byte times 256
  std::array<uint8_t, kSectorBufferSize> sectorBuffer{};
  std::array<uint8_t, kSectorBufferSize> workBlock{};
  uint8_t* view = workBlock.data();  // the record the byte-code copies fill or read

  DriveState() = default;
  DriveState(const DriveState&) = delete;
  DriveState& operator=(const DriveState&) = delete;
};

}  // namespace rovak
