/*
 * Puts into words what a disk image seems to hold. LooksLike loads the tracks first, since the
 * later steps look at sector data in memory, then tries its cases in order: no sectors, one byte
 * value throughout, a FAT disk, anything else. The last three take their wording from Geometry,
 * which needs at least one track with sectors, so the case without sectors has to be answered
 * before it.
 */
#include "image/disk_look.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace rovak {

namespace {
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
bool PowerOfTwo(unsigned v) { return v && !(v & (v - 1)); }

// A sector with the right number but no data is passed over, and null means that no match has
// data.
const ImageSector* SectorOf(const DiskImage& image, int cylinder, int head, int r) {
  for (const auto& t : image.tracks)
    if (t.cylinder == cylinder && t.head == head)
      for (const auto& s : t.sectors)
        if (s.r == r && !s.data.empty()) return &s;
  return nullptr;
}

// MS-DOS's boot sector with its parameter block, or without one (as the
// first disks of PC-98 MS-DOS have it) a FAT that opens with the media byte.
bool LooksFat(const DiskImage& image) {
  if (const ImageSector* boot = SectorOf(image, 0, 0, 1); boot && boot->data.size() >= 32) {
    const uint8_t* b = boot->data.data();
    const unsigned bytes = Le16(b + 11), cluster = b[13], reserved = Le16(b + 14), fats = b[16], media = b[21];
    if ((b[0] == 0xEB || b[0] == 0xE9) && PowerOfTwo(bytes) && bytes >= 128 && bytes <= 4096 &&
        PowerOfTwo(cluster) && reserved >= 1 && (fats == 1 || fats == 2) && media >= 0xF0)
      return true;
  }
  const ImageSector* fat = SectorOf(image, 0, 0, 2);
  return fat && fat->data.size() >= 3 && fat->data[0] >= 0xF0 && fat->data[1] == 0xFF && fat->data[2] == 0xFF;
}

// "77 cylinders, 2 heads, 8 sectors of 1024 bytes a track", after the most common track.
std::string Geometry(const DiskImage& image) {
  int cylinders = 0, heads = 0;
  std::map<std::pair<size_t, size_t>, int> shapes;  // (sectors, bytes) -> tracks
  for (const auto& t : image.tracks) {
    if (t.sectors.empty()) continue;
    cylinders = std::max(cylinders, t.cylinder + 1);
    heads = std::max(heads, t.head + 1);
    // The first sector's size stands for its whole track: 76 tracks of (8, 1024) and one of (26,
    // 128) count as 76 and 1, and the first shape is named.
    ++shapes[{t.sectors.size(), t.sectors[0].data.size()}];
  }
  // On a tie the smaller pair wins, as the map is in key order and max_element keeps the first.
  const auto common = std::max_element(shapes.begin(), shapes.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
  char s[120];
  std::snprintf(s, sizeof s, "%d cylinder%s, %d head%s, %zu sector%s of %zu bytes a track", cylinders,
                cylinders == 1 ? "" : "s", heads, heads == 1 ? "" : "s", common->first.first,
                common->first.first == 1 ? "" : "s", common->first.second);
  return s;
}
}  // namespace

std::string LooksLike(DiskImage& image) {
  for (ImageTrack& t : image.tracks) {
    try {
      image.Load(t);
    } catch (const ImageError&) {
      // What the others hold still tells.
    }
  }
  size_t sectors = 0;
  int first = -1;
  bool oneByte = true;
  for (const auto& t : image.tracks) {
    for (const auto& s : t.sectors) {
      ++sectors;
      for (uint8_t b : s.data) {
        // -1 is no byte value, so it marks that no byte was seen yet; sectors without data leave
        // it there, and the empty-disk answer is then skipped.
        if (first < 0) first = b;
        oneByte = oneByte && b == first;
      }
    }
  }
  if (sectors == 0) return "an unformatted disk (the image holds no sectors)";
  if (oneByte && first >= 0) {
    char s[48];
    std::snprintf(s, sizeof s, "every sector holds 0x%02X", first);
    return "an empty disk, formatted as " + Geometry(image) + " and never written (" + s + ")";
  }
  if (LooksFat(image)) return "an MS-DOS FAT disk of " + Geometry(image);
  return "a disk of another layout, " + Geometry(image);
}

}  // namespace rovak
