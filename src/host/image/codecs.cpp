/*
 * Holds the table of disk image formats and the lookups over it: by name, by file extension and by
 * content. The lists of titles, names and extensions shown to users are built from the same table,
 * so a format added there appears in them too.
 */
#include "host/image/codecs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace rovak {

namespace {
// Tried in this order when the file name suggests none: the formats with a
// signature before raw, which is known by its size alone.
const std::array kCodecs = {
    ImageCodec{"d88", "D88", {".d88"}, RecogniseD88, D88Disks, DecodeD88, EncodeD88},
    ImageCodec{"imd", "IMD", {".imd"}, RecogniseImd, ImdDisks, DecodeImd, EncodeImd},
    ImageCodec{"raw", "raw", {".img", ".hdb"}, RecogniseRaw, RawDisks, DecodeRaw, EncodeRaw},
};

// The size test comes first, since otherwise s.end() minus the suffix length could point before
// the start. Case is ignored, so DISK.D88 matches .d88.
bool EndsWith(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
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
  // Null entries are unused places in a codec's extensions, so they are counted out first to know
  // which item is the last. With three titles the third has n = 2, and 2 + 1 == 3 puts `last`
  // before it: "D88, IMD or raw".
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

std::span<const ImageCodec> ImageCodecs() { return kCodecs; }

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

// The image is taken by value, so encoding changes only this copy, and its file bytes are moved
// out.
std::vector<uint8_t> FileOf(const ImageCodec& codec, DiskImage image) {
  codec.encode(image);
  return std::move(image.file);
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

// An extension alone never decides: the bytes must be recognised too. A misnamed file gets its
// chance in the second loop, and null means that no format knows the bytes.
const ImageCodec* DetectCodec(std::span<const uint8_t> bytes, std::string_view fileName) {
  for (const auto& c : kCodecs)
    if (HasExtension(c, fileName) && c.recognise(bytes)) return &c;
  for (const auto& c : kCodecs)
    if (c.recognise(bytes)) return &c;
  return nullptr;
}

}  // namespace rovak
