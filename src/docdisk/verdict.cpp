#include "docdisk/verdict.h"

#include <cstdio>

#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"

namespace rovak {

namespace {
// A sector that gives no data at all: the track does not hold LANWORD's sectors.
bool Absent(const DiskError& e) {
  const uint8_t s = static_cast<uint8_t>(e.at.status >> 8);
  return s == status::kNoSector || s == status::kNoId || s == status::kNoAddressMark || s == status::kNotReady;
}

std::string Where(const DiskError& e) {
  char s[80];
  std::snprintf(s, sizeof s, "cylinder %d head %d sector %d gives status 0x%02X", e.at.cylinder, e.at.head,
                e.at.sector, e.at.status >> 8);
  return s;
}

std::string Hex4(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%04X", v);
  return s;
}
}  // namespace

DiskVerdict JudgeDisk(DiskSession& disk, const std::function<std::string()>& looksLike) {
  DiskVerdict v;
  auto notLanword = [&](std::string why) {
    v.kind = DiskVerdict::Kind::NotLanword;
    v.why = std::move(why);
    v.damage.clear();
    if (looksLike) v.looksLike = looksLike();
    return v;
  };
  // Each table read apart, so that one that does not read still lets the others be judged.
  bool volumeRead = false, mapRead = false;
  bool countFits = true, mapFits = true;
  bool mendable = true;  // every fault is one a rebuilt count and map mend
  try {
    v.volume = ReadVolumeInfo(disk);
    volumeRead = true;
  } catch (const DiskError& e) {
    if (Absent(e)) return notLanword("the system cylinder holds no volume record (" + Where(e) + ")");
    v.damage.push_back("the volume record does not read (" + Where(e) + ")");
    mendable = false;
  }
  if (volumeRead && v.volume.documentCount > lw::kIndexSlots) {
    countFits = false;
    v.damage.push_back("the volume record counts " + std::to_string(v.volume.documentCount) +
                       " documents, more than the " + std::to_string(lw::kIndexSlots) + " an index holds");
  }
  try {
    LoadCylinderMap(disk, 0);
    mapRead = true;
  } catch (const DiskError& e) {
    if (Absent(e)) return notLanword("the system cylinder holds no cylinder map (" + Where(e) + ")");
    v.damage.push_back("the cylinder map does not read (" + Where(e) + ")");
    mendable = false;
  }
  if (mapRead) {
    const auto& word = disk.cylinderMap.word;
    bool blank = true;
    for (int c = 1; c <= kMapCylinders; ++c) blank = blank && word[c] == lw::map::kFree;
    for (int c = 1; c <= kMapCylinders && mapFits; ++c) {
      if (word[c] & ~lw::kAllUnits) {
        mapFits = false;
        v.damage.push_back("the cylinder map's word of cylinder " + std::to_string(c) + " is " + Hex4(word[c]) +
                           ", a map word has bits for 13 units");
      }
    }
    if (blank)
      v.damage.push_back("the cylinder map is blank");
    else if (mapFits && word[lw::kSystemCylinder] == lw::map::kFree)
      v.damage.push_back("the cylinder map marks the system cylinder free");
  }
  std::string badIndex;
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    try {
      const int number = ReadIndexNumber(disk, p);
      if (number > lw::kIndexSlots && badIndex.empty())
        badIndex = "index slot " + std::to_string(p) + " holds the index number " + std::to_string(number) +
                   ", an index numbers 1 to " + std::to_string(lw::kIndexSlots);
    } catch (const DiskError& e) {
      // Past a volume record and a map that read, a missing index sector is damage.
      v.damage.push_back("index slot " + std::to_string(p) + " does not read (" + Where(e) + ")");
      mendable = false;
    }
  }
  // An index out of LANWORD's numbering beside a count or a map that does not
  // fit either is another system's data, not a LANWORD disk's damage.
  if (!badIndex.empty() && (!countFits || !mapFits)) return notLanword(v.damage.front());
  if (!badIndex.empty()) {
    v.damage.push_back(badIndex);
    mendable = false;
  }
  if (v.damage.empty()) return v;
  v.kind = DiskVerdict::Kind::Damaged;
  v.repairable = mendable;
  return v;
}

std::string VerdictWords(const DiskVerdict& v) {
  switch (v.kind) {
    case DiskVerdict::Kind::Lanword: return "a LANWORD disk";
    case DiskVerdict::Kind::Damaged: {
      std::string s = "a LANWORD disk with damaged tables: ";
      for (size_t i = 0; i < v.damage.size(); ++i) s += (i ? "; " : "") + v.damage[i];
      return s + (v.repairable ? " (lwdisk check --repair may mend it)" : "");
    }
    case DiskVerdict::Kind::NotLanword:
      return "not a LANWORD disk: " + v.why + (v.looksLike.empty() ? "" : "; it looks like " + v.looksLike);
  }
  return "";
}

}  // namespace rovak
