// lwdisk info: the container, the tracks as the image holds them, and
// whether the disk is a LANWORD disk at all.
#include <algorithm>
#include <map>
#include <set>

#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {

std::string TrackName(int cylinder, int head) { return std::to_string(cylinder) + "." + std::to_string(head); }

// "1, 3, 5" for the numbers given.
std::string Numbers(const std::vector<int>& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + std::to_string(list[i]);
  return s;
}

// One track in words: "MFM, 26 sectors of 256 bytes", then what is odd about it.
std::string Described(const ImageTrack* t, int cylinder, int head) {
  if (!t || t->sectors.empty()) return "no sectors";
  std::set<Density> densities;
  std::set<size_t> sizes;
  std::set<int> numbers;
  std::vector<int> bad, deleted, foreign;
  std::map<int, std::vector<int>> errors;  // status -> sectors
  for (const auto& s : t->sectors) {
    densities.insert(s.density);
    sizes.insert(s.data.size());
    numbers.insert(s.r);
    if (s.status != status::kOk && s.status != status::kOkDeletedMark) errors[s.status].push_back(s.r);
    if (s.deleted || s.status == status::kOkDeletedMark) deleted.push_back(s.r);
    if (s.c != cylinder || s.h != head) foreign.push_back(s.r);
  }
  std::string d = densities.size() > 1 ? "FM and MFM" : *densities.begin() == Density::FM ? "FM" : "MFM";
  d += ", " + std::to_string(t->sectors.size()) + (t->sectors.size() == 1 ? " sector of " : " sectors of ");
  std::vector<int> sizeList(sizes.begin(), sizes.end());
  d += Numbers(sizeList) + " bytes";
  // The sectors this disk's geometry has on the track and the image lacks.
  const TrackFormat& f = TrackFormatOf(cylinder, head);
  std::vector<int> missing;
  if (cylinder < kCylinders)
    for (int r = 1; r <= f.sectors; ++r)
      if (!numbers.count(r)) missing.push_back(r);
  if (!missing.empty() && missing.size() < static_cast<size_t>(f.sectors))
    d += ", sector" + std::string(missing.size() > 1 ? "s " : " ") + Numbers(missing) + " missing";
  std::vector<int> extra;
  for (int r : numbers)
    if (r < 1 || r > f.sectors) extra.push_back(r);
  if (!extra.empty() && missing.size() < static_cast<size_t>(f.sectors))
    d += ", numbered also " + Numbers(extra);
  for (const auto& [s, list] : errors)
    d += std::string(", ") + (s == status::kDataCrc ? "data error" : s == status::kIdCrc ? "ID error" : "error " + Hex(s, 2)) +
         " in " + Numbers(list);
  if (!deleted.empty()) d += ", deleted mark on " + Numbers(deleted);
  if (!foreign.empty()) d += ", IDs of another track on " + Numbers(foreign);
  return d;
}

// The tracks from cylinder 0 head 0 on, runs of like tracks on one line.
void DescribeTracks(const DiskImage& image, Output& o) {
  std::set<std::pair<int, int>> tracks;
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) tracks.insert({c, h});
  for (const auto& t : image.tracks)
    if (!t.sectors.empty()) tracks.insert({t.cylinder, t.head});
  std::string text, first, last;
  auto flush = [&] {
    if (text.empty()) return;
    o.out += "  " + (first == last ? "track " + first : "tracks " + first + " to " + last) + ": " + text + "\n";
  };
  for (auto [c, h] : tracks) {
    std::string d = Described(FindTrack(image, c, h), c, h);
    if (d != text) {
      flush();
      text = d;
      first = TrackName(c, h);
    }
    last = TrackName(c, h);
  }
  flush();
}

// The sector of the system cylinder that a table lies in, as LANWORD records
// it (MFM, 256 bytes); what the image holds there when it is not so.
std::string SystemSectorFault(const DiskImage& image, lw::SectorPlace at) {
  const ImageTrack* t = FindTrack(image, lw::kSystemCylinder, at.head);
  for (const auto& s : t ? t->sectors : std::vector<ImageSector>{})
    if (s.r == at.sector && s.c == lw::kSystemCylinder && s.h == at.head && s.density == Density::MFM &&
        s.n == SectorLengthCode(Density::MFM))
      return "";
  return "track " + TrackName(lw::kSystemCylinder, at.head) + " has no 256-byte MFM sector " +
         std::to_string(at.sector) + " (it holds " + Described(t, lw::kSystemCylinder, at.head) + ")";
}

// Empty when the disk is a LANWORD disk, else why it is not.
std::string NotLanword(const DiskImage& image, DiskSession& disk, VolumeInfo& volume) {
  std::vector<std::pair<const char*, lw::SectorPlace>> places = {{"the volume record", lw::kVolumeRecordPlace},
                                                                 {"the cylinder map", lw::kCylinderMapPlace}};
  for (int p = 1; p <= lw::kIndexSlots; ++p) places.push_back({"the index", lw::IndexSlotPlace(p)});
  for (const auto& [what, at] : places)
    if (std::string fault = SystemSectorFault(image, at); !fault.empty())
      return std::string("no place for ") + what + ": " + fault;
  try {
    volume = ReadVolumeInfo(disk);
    if (volume.documentCount > lw::kIndexSlots)
      return "the volume record counts " + std::to_string(volume.documentCount) + " documents, more than the " +
             std::to_string(lw::kIndexSlots) + " an index holds";
    LoadCylinderMap(disk, 0);
    const auto& word = disk.cylinderMap.word;
    if (word[lw::kSystemCylinder] == lw::map::kFree) return "the cylinder map marks the system cylinder free";
    for (int c = 1; c <= kMapCylinders; ++c)
      if (word[c] & ~lw::kAllUnits)
        return "the cylinder map's word of cylinder " + std::to_string(c) + " is " + Hex(word[c], 4) +
               ", a map word has bits for 13 units";
    for (int p = 1; p <= lw::kIndexSlots; ++p) {
      const int number = ReadIndexRecord(disk, p).entry.storedNumber;
      if (number > lw::kIndexSlots)
        return "index slot " + std::to_string(p) + " holds the index number " + std::to_string(number) +
               ", an index numbers 1 to " + std::to_string(lw::kIndexSlots);
    }
  } catch (const DiskError& e) {
    return "a table does not read: " + DiskErrorText(e);
  }
  return "";
}

void DescribeDisk(ImageFile& file, Output& o) {
  file.ReadEveryTrack();
  const DiskImage& image = file.image()->image();
  if (image.format == ImageFormat::D88) {
    o.out += "  name \"" + Shown(image.name, o.charset) + "\", media " + D88MediaName(image.mediaByte) + " (" +
             Hex(static_cast<unsigned>(image.mediaByte), 2) + "), " +
             (image.writeProtected ? "write-protected" : "not write-protected") + " (" +
             Hex(static_cast<unsigned>(image.protectByte), 2) + ")\n";
  } else if (image.format == ImageFormat::Hfe) {
    o.out += std::string("  ") + (image.writeProtected ? "write-protected" : "not write-protected") +
             " (write_allowed " + Hex(static_cast<unsigned>(image.protectByte), 2) + ")\n";
  }
  DescribeTracks(image, o);
  DiskSession disk;
  disk.device = &file.device();
  VolumeInfo volume;
  const std::string why = NotLanword(image, disk, volume);
  if (!why.empty()) {
    o.out += "  not a LANWORD disk: " + why + "\n";
    return;
  }
  o.out += "  a LANWORD disk: volume " + Shown(volume.name, o.charset) + ", " +
           std::to_string(volume.documentCount) + (volume.documentCount == 1 ? " document" : " documents") + "\n";
}

}  // namespace

int Info(const Options& opt, Output& o) {
  auto file = OpenImage(opt.files[0], opt);
  const ImageCodec& codec = *file->codec();
  const int disks = file->Disks();
  const DiskImage& first = file->image()->image();
  o.out += opt.files[0] + ": " + codec.title;
  if (codec.format == ImageFormat::Raw) o.out += ", " + std::to_string(first.file->size()) + " bytes";
  if (codec.format == ImageFormat::D88) o.out += ", " + std::to_string(disks) + (disks == 1 ? " disk" : " disks");
  o.out += "\n";
  if (codec.format == ImageFormat::Imd) {
    // The header line, then the comment, line by line.
    std::string text = first.comment;
    size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
      size_t end = text.find('\n', at);
      std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!part.empty() && part.back() == '\r') part.pop_back();
      o.out += std::string(line == 0 ? "  header  " : "  comment ") + Shown(part, o.charset) + "\n";
      at = end == std::string::npos ? text.size() : end + 1;
    }
  }
  for (int d : DisksToRead(opt, *file)) {
    file->ChooseDisk(d);
    if (disks > 1) o.out += "disk " + std::to_string(d) + " of " + std::to_string(disks) + ":\n";
    DescribeDisk(*file, o);
  }
  return 0;
}

namespace {
std::string About() {
  return "Tells the container (D88 with its name, media and write-protect\n"
         "bytes; IMD with its comment; HFE with its write_allowed byte; raw), the\n"
         "tracks as the image holds them (density, sectors and sizes, sectors\n"
         "missing or recorded with an error; like tracks on one line), and\n"
         "whether it is a LANWORD disk, or why not.\n";
}
const OptionSpec kOptions[] = {kDiskOption};
}  // namespace

const CommandSpec kInfoCommand{"info", "IMAGE", "tell the image's container, tracks and disk", About, kOptions, 1, 1,
                               Info};

}  // namespace rovak::lwdisk
