// How the dialogue target reads its input, shared with the seed generator:
//   one byte k, k keys; one byte t, t bytes of text; then, in the text view,
//   the bytes of cylinders 1 to kCraftedCylinders of the base disk, sector
//   after sector (head 0 sectors 1 to 26, then head 1), as far as the input goes.
// The base disk holds a document of each kind, so that the input crafts its
// tables, index records and title units from real ones.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "docdisk/layout.h"
#include "support/lanword_fixture.h"

namespace rovak::fuzz {

constexpr int kCraftedCylinders = 6;
constexpr int kCylinderViewBytes = 2 * 26 * 256;
constexpr size_t kMaxDialogueInput = 2 + 255 + 255 + size_t{kCraftedCylinders} * kCylinderViewBytes;

inline DiskImage DialogueBase() {
  test::FixtureDisk disk;
  disk.documents = {
      {.slot = 1, .cylinders = {2, 3}, .units = 16, .title = "会議の記録"},
      {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5}, .units = 4, .titleUnit = 4},
      {.slot = 4, .kind = DocumentKind::Free7, .cylinders = {6}, .units = 5, .titleUnit = 5},
  };
  return test::LanwordImage(disk);
}

struct DialogueInput {
  std::string keys, text;
  std::span<const uint8_t> disk;  // text-view bytes laid over the base disk
};

inline DialogueInput ReadDialogueInput(std::span<const uint8_t> in) {
  DialogueInput out;
  auto take = [&in](size_t n) {
    n = std::min(n, in.size());
    std::span<const uint8_t> part = in.first(n);
    in = in.subspan(n);
    return part;
  };
  auto string = [](std::span<const uint8_t> s) { return std::string(s.begin(), s.end()); };
  std::span<const uint8_t> k = take(1);
  out.keys = string(take(k.empty() ? 0 : k[0]));
  std::span<const uint8_t> t = take(1);
  out.text = string(take(t.empty() ? 0 : t[0]));
  out.disk = take(size_t{kCraftedCylinders} * kCylinderViewBytes);
  return out;
}

// Lays `view` over cylinders 1 onward, whole sectors and the start of the last.
inline void CraftDisk(DiskImage& image, std::span<const uint8_t> view) {
  for (size_t at = 0; at < view.size(); at += 256) {
    const int n = static_cast<int>(at / 256);
    const int cylinder = 1 + n / 52, head = n % 52 / 26, sector = n % 26 + 1;
    Record r = test::RecordView(image, cylinder, head, sector);
    const size_t count = std::min<size_t>(256, view.size() - at);
    std::copy_n(view.begin() + static_cast<ptrdiff_t>(at), count, r.begin());
    test::PutRecord(image, cylinder, head, sector, r);
  }
}

// The base disk's own bytes, as an input lays them.
inline std::vector<uint8_t> BaseDiskView(const DiskImage& image) {
  std::vector<uint8_t> out;
  for (int c = 1; c <= kCraftedCylinders; ++c)
    for (int h = 0; h <= 1; ++h)
      for (int s = 1; s <= 26; ++s) {
        std::vector<uint8_t> v = test::SectorView(image, c, h, s);
        out.insert(out.end(), v.begin(), v.end());
      }
  return out;
}

inline std::vector<uint8_t> DialogueSeed(const std::string& keys, const std::string& text,
                                         const std::vector<uint8_t>& disk) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(keys.size()));
  out.insert(out.end(), keys.begin(), keys.end());
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), disk.begin(), disk.end());
  return out;
}

}  // namespace rovak::fuzz
