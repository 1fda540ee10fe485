// Image files put together byte by byte, independently of the codecs, with the
// oddities real files have: absent tracks, sectors out of order, old headers,
// compressed records, maps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/codecs.h"

namespace rovak::test {

struct D88Sector {
  uint8_t c = 0, h = 0, r = 1, n = 1;
  uint8_t density = 0x00;  // 0x40 FM
  uint8_t deleted = 0x00;
  uint8_t status = 0x00;
  std::vector<uint8_t> data;
  uint8_t reserved = 0;    // put into all five reserved bytes
};

struct D88Track {
  int entry;  // cylinder × 2 + head
  std::vector<D88Sector> sectors;
};

struct D88Options {
  bool oldHeader = false;  // 160 entries, 672 bytes
  uint8_t protect = 0x00;
  uint8_t media = 0x20;
  std::string name;
  size_t gap = 0;  // bytes between the header and the first track
};

// Tracks are placed in the file in the order given.
std::vector<uint8_t> BuildD88(const std::vector<D88Track>& tracks, const D88Options& options = {});

// Where a D88 file's fields are, for damaging it.
constexpr size_t kD88SizeField = 0x1C;
constexpr size_t kD88TrackTable = 0x20;
uint32_t GetLe32(const std::vector<uint8_t>& b, size_t at);
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void SetLe16(std::vector<uint8_t>& b, size_t at, uint16_t v);

struct ImdTrack {
  uint8_t mode = 3, cylinder = 0, head = 0, sizeCode = 1;  // head without the map flags
  std::vector<uint8_t> numbers, cylinders, heads;          // maps; empty = absent
  std::vector<std::vector<uint8_t>> records;               // each with its type byte
};

std::vector<uint8_t> BuildImd(const std::vector<ImdTrack>& tracks, const std::string& comment = "a comment\r\n");

// The format the bytes are detected as (under the file name given), None when none claims them.
ImageFormat Detected(const std::vector<uint8_t>& bytes, const std::string& fileName = "");

// The LANWORD geometry with data that differs from sector to sector and byte to byte.
DiskImage PatternedImage();

}  // namespace rovak::test
