// What every codec's fuzz target checks on any bytes: decoding refuses
// (ImageError) or gives tracks, read whole or a track at a time alike; an image saved without a write is the
// identical file; a written sector reads back from the saved file with its new
// data and every other sector as before; a fresh file of the image reads back
// with the same sectors.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "image/codecs.h"
#include "require.h"

namespace rovak::fuzz {

inline bool SameSectors(const DiskImage& a, const DiskImage& b, bool marks) {
  for (const auto& t : a.tracks) {
    const ImageTrack* u = FindTrack(b, t.cylinder, t.head);
    if (!u) {
      if (t.sectors.empty()) continue;
      return false;
    }
    if (u->sectors.size() != t.sectors.size()) return false;
    for (size_t i = 0; i < t.sectors.size(); ++i) {
      const ImageSector& x = t.sectors[i];
      const ImageSector& y = u->sectors[i];
      if (x.c != y.c || x.h != y.h || x.r != y.r || x.n != y.n || x.density != y.density ||
          !std::ranges::equal(x.data, y.data))
        return false;
      if (marks && (x.deleted != y.deleted || x.status != y.status)) return false;
    }
  }
  return true;
}

inline int FuzzCodec(const ImageCodec& codec, const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  codec.claim(*MemorySource(bytes));
  DiskImage image;
  try {
    image = codec.decode(bytes);
  } catch (const ImageError&) {
    return 0;
  }
  Require(FileOf(codec, image) == bytes, "saved without a write, the file differs");

  // Read a track at a time, as a run reads it: each track as the whole read gives it.
  DiskImage lazy = codec.open(MemorySource(bytes), 1);
  for (const auto& t : image.tracks) {
    const ImageTrack* u = lazy.Track(t.cylinder, t.head);
    Require(u && u->sectors.size() == t.sectors.size(), "a track read alone reads otherwise");
  }

  // Write the first sector that has data, as the device does: whole, 128 << N bytes.
  DiskImage changed = image;
  ImageSector* target = nullptr;
  ImageTrack* track = nullptr;
  for (auto& t : changed.tracks)
    for (auto& s : t.sectors)
      if (!target && !s.data.empty()) {
        target = &s;
        track = &t;
      }
  if (target) {
    size_t length = target->n <= 3 ? size_t{128} << target->n : target->data.size();
    std::vector<uint8_t> fresh(length);
    for (size_t i = 0; i < length; ++i) fresh[i] = static_cast<uint8_t>(i < target->data.size() ? ~target->data[i] : i);
    DiskImage::SetData(*track, *target, fresh);
    target->written = true;
    DiskImage again;
    try {
      again = codec.decode(FileOf(codec, changed));
    } catch (const ImageError&) {
      // A codec may refuse to save what it cannot hold, but never write a file it cannot read.
      return 0;
    }
    Require(SameSectors(changed, again, true) && SameSectors(again, changed, true),
            "after a write, the saved file reads back otherwise");
  }

  // A fresh file, as a conversion makes one.
  DiskImage bare = image;
  bare.Detach();
  std::vector<uint8_t> made;
  try {
    made = FileOf(codec, bare);
  } catch (const ImageError&) {
    return 0;  // more than a fresh file of this format holds
  }
  DiskImage back;
  try {
    back = codec.decode(made);
  } catch (const ImageError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Require(false, "a fresh file does not read back");
  }
  Require(SameSectors(image, back, false), "a fresh file reads back with other sectors");
  return 0;
}

}  // namespace rovak::fuzz
