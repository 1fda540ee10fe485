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
  // How many disks the file holds (a D88 file may hold several, one after
  // another); throws ImageError when the file is of this format but broken.
  int (*disks)(std::span<const uint8_t> bytes);
  // Disk `disk` (from 1) of the file as tracks; the image keeps the file, its
  // sectors' data views into it. Throws ImageError when the bytes are of this
  // format but broken.
  DiskImage (*decodeDisk)(std::vector<uint8_t> file, int disk);
  // Brings the image's file up to date with the written sectors, changing only
  // what was written, and returns it; lays out a new file when the image has
  // none of this format.
  const std::vector<uint8_t>& (*encode)(DiskImage& image);

  DiskImage decode(std::vector<uint8_t> file, int disk = 1) const { return decodeDisk(std::move(file), disk); }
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

// The file of an image that is not kept: a new disk, a conversion, a test.
std::vector<uint8_t> FileOf(const ImageCodec& codec, DiskImage image);

// Each codec's entry points.
bool RecogniseRaw(std::span<const uint8_t> bytes);
int RawDisks(std::span<const uint8_t> bytes);
DiskImage DecodeRaw(std::vector<uint8_t> file, int disk = 1);
const std::vector<uint8_t>& EncodeRaw(DiskImage& image);
bool RecogniseD88(std::span<const uint8_t> bytes);
int D88Disks(std::span<const uint8_t> bytes);
const char* D88MediaName(int media);  // "2HD" for 0x20
DiskImage DecodeD88(std::vector<uint8_t> file, int disk = 1);
const std::vector<uint8_t>& EncodeD88(DiskImage& image);
bool RecogniseImd(std::span<const uint8_t> bytes);
int ImdDisks(std::span<const uint8_t> bytes);
DiskImage DecodeImd(std::vector<uint8_t> file, int disk = 1);
const std::vector<uint8_t>& EncodeImd(DiskImage& image);

}  // namespace rovak
