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
    ImageCodec{"d88", ".d88", RecogniseD88, DecodeD88, EncodeD88},
    ImageCodec{"imd", ".imd", RecogniseImd, DecodeImd, EncodeImd},
    ImageCodec{"raw", ".img", RecogniseRaw, DecodeRaw, EncodeRaw},
};

bool EndsWith(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}
}  // namespace

std::span<const ImageCodec> ImageCodecs() { return kCodecs; }

const ImageCodec* CodecByName(std::string_view name) {
  for (const auto& c : kCodecs)
    if (name == c.name) return &c;
  return nullptr;
}

const ImageCodec* DetectCodec(std::span<const uint8_t> bytes, std::string_view fileName) {
  for (const auto& c : kCodecs)
    if (EndsWith(fileName, c.extension) && c.recognise(bytes)) return &c;
  for (const auto& c : kCodecs)
    if (c.recognise(bytes)) return &c;
  return nullptr;
}

}  // namespace rovak
