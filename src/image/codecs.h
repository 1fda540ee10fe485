// The image formats, registered in one table: a format is its codec file and
// its row there.
//
// A codec works a track at a time:
//   claim   how sure it is that a file is in its format, from its first bytes
//           and its size (ImageSource::Head, size) and what more it reads;
//   disks   how many disks the file holds (a D88 file may hold several);
//   open    reads the container of disk N: its header and track table. The
//           image lists every track, none read yet (loaded false), each with
//           the offset and end the codec needs to find it again;
//   load    reads one track's sectors (and decodes them), when a sector of it
//           is first asked for; each sector's data in room the track holds.
//           A fault in the track is an ImageError then;
//   encode  the new file: every byte the run did not change as ranges of the
//           old file, and the written tracks encoded again; a whole new
//           layout when the image is of no file of this format.
// Every entry point throws ImageError for a file of its format that is broken
// or that it cannot hold.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/disk_image.h"
#include "image/file_bytes.h"

namespace rovak {

// How sure a codec is that a file is its own, weakest first. The strongest
// claim wins; between claims alike the file name's extension decides.
enum class Claim : uint8_t {
  None,       // not this format
  Resembles,  // some bytes fit, no more: a broken file of this format, if any
  Size,       // the file has the format's one exact size
  Header,     // a header that agrees with the file
  Signature,  // the format's signature
};

// A format's own write-protect mark in its header, where it has one: what
// messages call it, and its byte's offset and the value that clears it.
struct ProtectMark {
  const char* what;
  uint64_t offset;
  uint8_t cleared;
};

struct ImageCodec {
  ImageFormat format;
  const char* name;   // "d88", "imd", "raw", as --type takes it
  const char* title;  // "D88", "IMD", "raw", as messages say it
  // The file name endings, the first the one a new file gets; a hint only when
  // reading: the content decides.
  std::array<const char*, 4> extensions;
  Claim (*claim)(const ImageSource& file);
  int (*disks)(const ImageSource& file);
  DiskImage (*open)(std::shared_ptr<const ImageSource> file, int disk);
  void (*load)(const DiskImage& image, ImageTrack& track);
  NewFile (*encode)(DiskImage& image);
  // Its write-protect mark, nullptr where it has none; encode writes the
  // image's writeProtected into it when that has changed.
  const ProtectMark* protectMark = nullptr;

  // Disk `disk` of a file in memory, every track read: tests, conversions.
  DiskImage decode(std::vector<uint8_t> file, int disk = 1) const;
};

std::span<const ImageCodec> ImageCodecs();
const ImageCodec& CodecOf(ImageFormat format);
const ImageCodec* CodecByName(std::string_view name);
// The codec whose extension the file name has; nullptr when none.
const ImageCodec* CodecByExtension(std::string_view fileName);
// The formats as messages list them: "D88, IMD or raw".
std::string FormatTitles();
// The --type names, with `separator` between them: "d88|imd|raw".
std::string FormatNames(std::string_view separator);
// Every extension: ".d88, .88d, ..., .hdb".
std::string FormatExtensions();
// The codec with the strongest claim on the file, the one the file name
// suggests where claims are alike; nullptr when none claims it.
const ImageCodec* DetectCodec(const ImageSource& file, std::string_view fileName);

// The file of an image in a format: the image's own file brought up to date
// when it is of that format, else a fresh one.
std::vector<uint8_t> FileOf(const ImageCodec& codec, DiskImage image);
DiskImage Decode(ImageFormat format, std::vector<uint8_t> file, int disk = 1);

// What lwdisk info says of a D88 header's media byte: "2HD" for 0x20.
const char* D88MediaName(int media);

}  // namespace rovak
