/*
 * Builds D88 and IMD files as plain byte vectors, so that tests can compare a codec's reading with
 * bytes it did not write. Both builders append to one growing vector, and in the D88 one the
 * current length doubles as the next file offset. The little-endian helpers patch fields in place
 * and check no bounds, so the vector must already cover them.
 */
#include "image/image_builder.h"

namespace rovak::test {

uint32_t GetLe32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast first because a byte of 0x80 or more, promoted to int, would be shifted
  // into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

ImageFormat Detected(const std::vector<uint8_t>& bytes, const std::string& fileName) {
  const ImageCodec* codec = DetectCodec(*MemorySource(bytes), fileName);
  return codec ? codec->format : ImageFormat::None;
}

std::vector<uint8_t> BuildD88(const std::vector<D88Track>& tracks, const D88Options& o) {
  size_t header = o.oldHeader ? 672 : 688;
  std::vector<uint8_t> out(header + o.gap, 0);
  // A longer name is cut at 16 bytes, which leaves byte 16 as a zero terminator.
  for (size_t i = 0; i < o.name.size() && i < 16; ++i) out[i] = static_cast<uint8_t>(o.name[i]);
  for (size_t i = 0x11; i < 0x1A; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);  // reserved bytes
  out[0x1A] = o.protect;
  out[0x1B] = o.media;
  for (size_t i = header; i < out.size(); ++i) out[i] = 0x5C;
  for (const auto& t : tracks) {
    // Taken before the sectors are appended, so it points at the track's first sector header: 688
    // for the first track with a new header and no gap. Entries not listed stay 0.
    SetLe32(out, kD88TrackTable + 4 * t.entry, static_cast<uint32_t>(out.size()));
    for (const auto& s : t.sectors) {
      uint8_t h[16] = {s.c, s.h, s.r, s.n, 0, 0, s.density, s.deleted, s.status,
                       s.reserved, s.reserved, s.reserved, s.reserved, s.reserved, 0, 0};
      h[4] = static_cast<uint8_t>(t.sectors.size());
      h[5] = static_cast<uint8_t>(t.sectors.size() >> 8);
      h[14] = static_cast<uint8_t>(s.data.size());
      h[15] = static_cast<uint8_t>(s.data.size() >> 8);
      out.insert(out.end(), h, h + 16);
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
  }
  SetLe32(out, kD88SizeField, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> BuildImd(const std::vector<ImdTrack>& tracks, const std::string& comment) {
  std::string head = "IMD 1.18: 01/02/2003 04:05:06\r\n" + comment;
  std::vector<uint8_t> out(head.begin(), head.end());
  out.push_back(0x1A);
  for (const auto& t : tracks) {
    out.push_back(t.mode);
    out.push_back(t.cylinder);
    // Head 1 with only a cylinder map gives 0x81.
    out.push_back(static_cast<uint8_t>(t.head | (t.cylinders.empty() ? 0 : 0x80) | (t.heads.empty() ? 0 : 0x40)));
    out.push_back(static_cast<uint8_t>(t.numbers.size()));
    out.push_back(t.sizeCode);
    for (auto* map : {&t.numbers, &t.cylinders, &t.heads}) out.insert(out.end(), map->begin(), map->end());
    for (const auto& r : t.records) out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

DiskImage PatternedImage() {
  DiskImage image = FormattedImage();
  for (auto& t : image.tracks)
    for (auto& s : t.sectors)
      for (size_t i = 0; i < s.data.size(); ++i)
        s.data[i] = static_cast<uint8_t>(t.cylinder * 5 + t.head * 11 + s.r * 3 + i);
  return image;
}

}  // namespace rovak::test
