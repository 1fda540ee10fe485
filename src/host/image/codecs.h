// The image formats, registered in one table.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/image/disk_image.h"

namespace rovak {

struct ImageCodec {
  const char* name;       // "raw", "d88", "imd"
  const char* extension;  // a hint only; the content decides
  // Whether the bytes claim to be of this format at all ("not mine" is false).
  bool (*recognise)(std::span<const uint8_t> bytes);
  // Turns the bytes into tracks; throws ImageError when they are of this format but broken.
  DiskImage (*decode)(std::span<const uint8_t> bytes);
  // The file for an image: the original bytes with the written sectors changed,
  // or a new file when the image has no original.
  std::vector<uint8_t> (*encode)(const DiskImage& image);
};

std::span<const ImageCodec> ImageCodecs();
const ImageCodec* CodecByName(std::string_view name);
// The codec whose format the bytes are in, trying the one the file name
// suggests first; nullptr when none claims them.
const ImageCodec* DetectCodec(std::span<const uint8_t> bytes, std::string_view fileName);

// Each codec's entry points.
bool RecogniseRaw(std::span<const uint8_t> bytes);
DiskImage DecodeRaw(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeRaw(const DiskImage& image);
bool RecogniseD88(std::span<const uint8_t> bytes);
DiskImage DecodeD88(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeD88(const DiskImage& image);
bool RecogniseImd(std::span<const uint8_t> bytes);
DiskImage DecodeImd(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeImd(const DiskImage& image);

}  // namespace rovak
