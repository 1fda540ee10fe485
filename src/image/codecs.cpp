/*
 * Looks up disk image codecs in one constant table and runs conversions through the entry found.
 * An entry joins a format's name, title and extensions to the functions that recognise, open, load
 * and encode it. Searches by format, name, extension or content walk the table from the top, so
 * its order settles ties, and they return pointers or references into the table itself. Decoding
 * goes from bytes to a fully loaded image, and encoding from an image back to bytes.
 */
#include "image/codecs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace rovak {

// Each codec file's entry points (codecs.h says what each does).
Claim ClaimD88(const ImageSource&);
int D88Disks(const ImageSource&);
DiskImage OpenD88(std::shared_ptr<const ImageSource>, int);
void LoadD88(const DiskImage&, ImageTrack&);
NewFile EncodeD88(DiskImage&);
Claim ClaimImd(const ImageSource&);
int ImdDisks(const ImageSource&);
DiskImage OpenImd(std::shared_ptr<const ImageSource>, int);
void LoadImd(const DiskImage&, ImageTrack&);
NewFile EncodeImd(DiskImage&);
Claim ClaimHfe(const ImageSource&);
int HfeDisks(const ImageSource&);
DiskImage OpenHfe(std::shared_ptr<const ImageSource>, int);
void LoadHfe(const DiskImage&, ImageTrack&);
NewFile EncodeHfe(DiskImage&);
Claim ClaimRaw(const ImageSource&);
int RawDisks(const ImageSource&);
DiskImage OpenRaw(std::shared_ptr<const ImageSource>, int);
void LoadRaw(const DiskImage&, ImageTrack&);
NewFile EncodeRaw(DiskImage&);

namespace {
// The offset stands in the message and again as a number; the two must change together.
constexpr ProtectMark kD88Protect{"its header's write-protect byte, at offset 0x1A, is set", 0x1A, 0x00};
constexpr ProtectMark kHfeProtect{"its header's write_allowed byte, at offset 0x14, is 0x00", 0x14, 0xFF};

// In the order the lists and messages give them, and claims alike are tried.
const std::array kCodecs = {
    ImageCodec{ImageFormat::D88, "d88", "D88", {".d88", ".88d", ".d98", ".d77"},
               ClaimD88, D88Disks, OpenD88, LoadD88, EncodeD88, &kD88Protect},
    ImageCodec{ImageFormat::Imd, "imd", "IMD", {".imd"}, ClaimImd, ImdDisks, OpenImd, LoadImd, EncodeImd},
    ImageCodec{ImageFormat::Hfe, "hfe", "HFE", {".hfe"}, ClaimHfe, HfeDisks, OpenHfe, LoadHfe, EncodeHfe,
               &kHfeProtect},
    ImageCodec{ImageFormat::Raw, "raw", "raw", {".img", ".hdb"}, ClaimRaw, RawDisks, OpenRaw, LoadRaw, EncodeRaw},
};

bool EndsWith(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  // The size check above keeps the start of this range inside the string. The casts matter because
  // tolower is undefined for negative char values, which non-ASCII file names can hold.
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool HasExtension(const ImageCodec& c, std::string_view fileName) {
  for (const char* e : c.extensions)
    if (e && EndsWith(fileName, e)) return true;
  return false;
}

// The items joined: "a, b or c" with `last` before the last, else `separator` throughout.
template <typename Item>
std::string Listed(Item item, std::string_view separator, std::string_view last) {
  // The first pass counts the non-null items so the second knows which is last. With four titles,
  // the fourth is reached at n = 3, where n + 1 equals 4, and gets `last` before it: "D88, IMD,
  // HFE or raw".
  std::string out;
  size_t n = 0, count = 0;
  for (const auto& c : kCodecs)
    for (const char* e : item(c)) count += e != nullptr;
  for (const auto& c : kCodecs)
    for (const char* e : item(c)) {
      if (!e) continue;
      if (n > 0) out += n + 1 == count ? last : separator;
      out += e;
      ++n;
    }
  return out;
}
}  // namespace

DiskImage ImageCodec::decode(std::vector<uint8_t> file, int disk) const {
  DiskImage image = open(MemorySource(std::move(file)), disk);
  image.LoadAll();
  return image;
}

std::span<const ImageCodec> ImageCodecs() { return kCodecs; }

const ImageCodec& CodecOf(ImageFormat format) {
  for (const auto& c : kCodecs)
    if (c.format == format) return c;
  throw ImageError("an image of no format has no codec");
}

// The match is exact, case included: "d88" is found, "D88" gives null.
const ImageCodec* CodecByName(std::string_view name) {
  for (const auto& c : kCodecs)
    if (name == c.name) return &c;
  return nullptr;
}

const ImageCodec* CodecByExtension(std::string_view fileName) {
  for (const auto& c : kCodecs)
    if (HasExtension(c, fileName)) return &c;
  return nullptr;
}

// The image comes by value because Detach and the encoder work on it in place. It must live until
// Bytes has run, which is given its source file.
std::vector<uint8_t> FileOf(const ImageCodec& codec, DiskImage image) {
  if (image.format != codec.format) image.Detach();
  return codec.encode(image).Bytes(image.file.get());
}

DiskImage Decode(ImageFormat format, std::vector<uint8_t> file, int disk) {
  return CodecOf(format).decode(std::move(file), disk);
}

std::string FormatTitles() {
  return Listed([](const ImageCodec& c) { return std::array{c.title}; }, ", ", " or ");
}

std::string FormatNames(std::string_view separator) {
  return Listed([](const ImageCodec& c) { return std::array{c.name}; }, separator, separator);
}

std::string FormatExtensions() {
  return Listed([](const ImageCodec& c) { return c.extensions; }, ", ", ", ");
}

const ImageCodec* DetectCodec(const ImageSource& file, std::string_view fileName) {
  const ImageCodec* best = nullptr;
  Claim strongest = Claim::None;
  for (const auto& c : kCodecs) {
    const Claim claim = c.claim(file);
    // A stronger claim wins whatever the file is called. Between equal claims the earlier codec
    // stays unless only the later one has the file's extension. `best` is not null when
    // dereferenced here, since it is set whenever `strongest` rises above None; with no claim at
    // all the result is null.
    if (claim > strongest || (claim == strongest && claim != Claim::None && HasExtension(c, fileName) &&
                              !HasExtension(*best, fileName))) {
      best = &c;
      strongest = claim;
    }
  }
  return best;
}

}  // namespace rovak
