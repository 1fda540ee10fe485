// The image formats, registered in one table.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/image/disk_image.h"

namespace rovak {

struct ImageCodec {
  const char* name;   // "d88", "imd", "raw", as --type takes it
  const char* title;  // "D88", "IMD", "raw", as messages say it
  // The file name endings, the first the one a new file gets; a hint only when
  // reading: the content decides.
  std::array<const char*, 2> extensions;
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
// The codec whose extension the file name has; nullptr when none.
const ImageCodec* CodecByExtension(std::string_view fileName);
// The formats as messages list them: "D88, IMD or raw".
std::string FormatTitles();
// The --type names, with `separator` between them: "d88|imd|raw".
std::string FormatNames(std::string_view separator);
// Every extension: ".d88, .imd, .img".
std::string FormatExtensions();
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
