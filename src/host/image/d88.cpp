// D88 images, the PC-98 emulators' format: a header with the disk's name,
// write-protect and media bytes, the file's size and a table of track offsets;
// each track a run of sectors, each a 16-byte ID header followed by its data.
#include <algorithm>
#include <string>

#include "host/image/codecs.h"

namespace rovak {

namespace {

// The header.
constexpr size_t kNameSize = 16;  // then a NUL
constexpr size_t kProtectByte = 0x1A;
constexpr size_t kMediaByte = 0x1B;
constexpr size_t kSizeField = 0x1C;
constexpr size_t kTrackTable = 0x20;
constexpr int kTableEntries = 164;     // cylinder × 2 + head
constexpr int kOldTableEntries = 160;  // the old, shorter header
constexpr size_t kHeaderSize = kTrackTable + 4 * kTableEntries;        // 688
constexpr size_t kOldHeaderSize = kTrackTable + 4 * kOldTableEntries;  // 672
constexpr uint8_t kProtected = 0x10;
constexpr uint8_t kMedia2HD = 0x20;
constexpr uint8_t kMediaBytes[] = {0x00, 0x10, 0x20, 0x30, 0x40};
constexpr const char* kMediaNames[] = {"2D", "2DD", "2HD", "1D", "1DD"};

// A sector's header.
constexpr size_t kSectorHeader = 16;
constexpr size_t kIdC = 0, kIdH = 1, kIdR = 2, kIdN = 3;
constexpr size_t kCountField = 4;  // the track's sector count, in every sector
constexpr size_t kDensityByte = 6;
constexpr size_t kDeletedByte = 7;
constexpr size_t kStatusByte = 8;
constexpr size_t kDataSizeField = 14;
constexpr uint8_t kDensityFM = 0x40;
constexpr uint8_t kDensityMFM = 0x00;
constexpr uint8_t kDensityHighMFM = 0x01;  // some writers mark high-density MFM so
constexpr uint8_t kDeletedMark = 0x10;

uint16_t Le16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void PutLe16(std::span<uint8_t> b, size_t at, size_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(std::span<uint8_t> b, size_t at, size_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string TrackName(int entry) {
  return "track " + std::to_string(entry / 2) + "." + std::to_string(entry % 2);
}

[[noreturn]] void Broken(const std::string& what) { throw ImageError(what); }

// The table's length: the old header when the first track in the file starts
// inside the new one.
size_t HeaderSize(std::span<const uint8_t> bytes) {
  uint32_t first = 0;
  for (int i = 0; i < kOldTableEntries; ++i)
    if (uint32_t at = Le32(bytes, kTrackTable + 4 * i); at != 0 && (first == 0 || at < first)) first = at;
  if (first != 0) return first < kHeaderSize ? kOldHeaderSize : kHeaderSize;
  return bytes.size() >= kHeaderSize ? kHeaderSize : kOldHeaderSize;
}

uint8_t DensityByte(Density d) { return d == Density::FM ? kDensityFM : kDensityMFM; }

// The 16 bytes a sector's header has when the image has no original to keep.
void PutSectorHeader(std::vector<uint8_t>& out, size_t at, const ImageSector& s, size_t count) {
  out[at + kIdC] = s.c;
  out[at + kIdH] = s.h;
  out[at + kIdR] = s.r;
  out[at + kIdN] = s.n;
  PutLe16(out, at + kCountField, count);
  out[at + kDensityByte] = DensityByte(s.density);
  out[at + kDeletedByte] = s.deleted ? kDeletedMark : 0;
  out[at + kStatusByte] = s.status != status::kOk ? s.status : s.deleted ? status::kOkDeletedMark : 0;
}

// A written sector's header keeps its bytes but for the marks the write laid down.
void PutWrittenMarks(std::span<uint8_t> out, size_t at, const ImageSector& s) {
  out[at + kDeletedByte] = s.deleted ? kDeletedMark : 0;
  out[at + kStatusByte] = s.status;
}

// Disk `disk`'s bytes laid out afresh from the tracks. With a D88 file, its
// header and every sector's header are kept and the tracks keep their order
// in it; only the offsets and the data sizes follow the data, and bytes that
// lay between the tracks are not carried over. `places` gets where each
// sector's data lies in the disk, in track order.
std::vector<uint8_t> Layout(const DiskImage& image, std::vector<size_t>& places) {
  const bool keep = image.fileFormat == "d88";
  const std::span<const uint8_t> disk =
      keep ? std::span<const uint8_t>(image.file).subspan(image.diskOffset, image.diskSize) : std::span<const uint8_t>();
  std::vector<size_t> first;  // each track's first sector in track order
  std::vector<const ImageTrack*> tracks;
  size_t count = 0;
  for (const auto& t : image.tracks) {
    first.push_back(count);
    count += t.sectors.size();
    if (t.sectors.empty()) continue;
    if (t.head < 0 || t.head > 1 || t.cylinder < 0 || t.cylinder * 2 + t.head >= kTableEntries)
      Broken("track " + std::to_string(t.cylinder) + "." + std::to_string(t.head) +
             " has no place in a D88 image");
    if (t.sectors.size() > 0xFFFF) Broken("too many sectors on a track for a D88 image");
    for (const auto& s : t.sectors)
      if (s.data.size() > 0xFFFF) Broken("a sector too long for a D88 image");
    tracks.push_back(&t);
  }
  places.assign(count, DiskImage::kNowhere);
  if (keep)
    std::stable_sort(tracks.begin(), tracks.end(), [](const ImageTrack* a, const ImageTrack* b) {
      return a->sectors.front().fileOffset < b->sectors.front().fileOffset;
    });

  size_t header = keep ? HeaderSize(disk) : kHeaderSize;
  size_t total = header;
  for (const ImageTrack* t : tracks)
    for (const auto& s : t->sectors) total += kSectorHeader + s.data.size();
  std::vector<uint8_t> out(total, 0);
  if (keep) {
    std::copy_n(disk.begin(), kTrackTable, out.begin());
  } else {
    std::copy_n(image.name.begin(), std::min(image.name.size(), kNameSize), out.begin());
    out[kProtectByte] = image.writeProtected ? kProtected : 0;
    out[kMediaByte] = kMedia2HD;
  }
  size_t at = header;
  for (const ImageTrack* t : tracks) {
    PutLe32(out, kTrackTable + 4 * static_cast<size_t>(t->cylinder * 2 + t->head), at);
    size_t k = first[static_cast<size_t>(t - image.tracks.data())];
    for (const auto& s : t->sectors) {
      if (keep) {
        std::copy_n(disk.begin() + (s.fileOffset - image.diskOffset - kSectorHeader), kSectorHeader, out.begin() + at);
        if (s.written) PutWrittenMarks(out, at, s);
      } else {
        PutSectorHeader(out, at, s, t->sectors.size());
      }
      PutLe16(out, at + kDataSizeField, s.data.size());
      at += kSectorHeader;
      std::copy(s.data.begin(), s.data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
      places[k++] = at;
      at += s.data.size();
    }
  }
  PutLe32(out, kSizeField, out.size());
  return out;
}

// Where each disk of the file lies: a D88 file may hold several, each with
// its own header, one after another.
struct DiskExtent {
  size_t offset, size;
};

// More disks than any real file holds: a file past it is refused before its
// disks are read, however small each is.
constexpr size_t kMaxDisks = 256;

// One pass over the disks' headers; the messages are made only for a fault.
std::vector<DiskExtent> Extents(std::span<const uint8_t> bytes) {
  std::vector<DiskExtent> disks;
  size_t at = 0;
  do {
    auto which = [&] {
      return disks.empty() ? std::string()
                           : "disk " + std::to_string(disks.size() + 1) + " at offset " + std::to_string(at) + ": ";
    };
    if (disks.size() == kMaxDisks)
      Broken("the file holds more than " + std::to_string(kMaxDisks) + " disks, more than any D88 file has");
    const size_t left = bytes.size() - at;
    if (left < kOldHeaderSize)
      Broken(which() + "the header is cut off: the file has " + std::to_string(left) + " bytes" +
             (disks.empty() ? "" : " more") + ", a header " + std::to_string(kOldHeaderSize) + " or " +
             std::to_string(kHeaderSize));
    const uint32_t size = Le32(bytes, at + kSizeField);
    if (size == 0) Broken(which() + "the disk size in the header is 0");
    if (size > left || (disks.empty() && size < left && !RecogniseD88(bytes.subspan(size))))
      Broken(which() + "the disk size in the header is " + std::to_string(size) + " bytes but the file has " +
             std::to_string(left) + (disks.empty() ? "" : " more") + (size > left ? " (cut off?)" : ""));
    disks.push_back({at, size});
    at += size;
  } while (at < bytes.size());
  return disks;
}

}  // namespace

bool RecogniseD88(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTrackTable) return false;
  if (bytes[kProtectByte] != 0 && bytes[kProtectByte] != kProtected) return false;
  if (std::find(std::begin(kMediaBytes), std::end(kMediaBytes), bytes[kMediaByte]) == std::end(kMediaBytes))
    return false;
  // A raw image's first bytes may look like a header; a D88 of that size states it.
  return bytes.size() != kRawImageSize || Le32(bytes, kSizeField) == bytes.size();
}

const char* D88MediaName(int media) {
  for (size_t i = 0; i < std::size(kMediaBytes); ++i)
    if (kMediaBytes[i] == media) return kMediaNames[i];
  return "unknown";
}

int D88Disks(std::span<const uint8_t> bytes) { return static_cast<int>(Extents(bytes).size()); }

DiskImage DecodeD88(std::vector<uint8_t> file, int number) {
  const std::vector<DiskExtent> disks = Extents(file);
  if (number < 1 || static_cast<size_t>(number) > disks.size())
    Broken("there is no disk " + std::to_string(number) + ": the file holds " + std::to_string(disks.size()));
  const DiskExtent where = disks[static_cast<size_t>(number) - 1];
  const std::span<const uint8_t> bytes = std::span<const uint8_t>(file).subspan(where.offset, where.size);
  const size_t header = HeaderSize(bytes);
  if (bytes.size() < header) Broken("the header is cut off inside the track table");
  const int entries = static_cast<int>((header - kTrackTable) / 4);

  DiskImage image;
  image.writeProtected = bytes[kProtectByte] == kProtected;
  image.protectByte = bytes[kProtectByte];
  image.mediaByte = bytes[kMediaByte];
  image.name.assign(bytes.begin(), std::find(bytes.begin(), bytes.begin() + kNameSize, 0));
  struct Extent {
    size_t begin, end;
    int entry;
  };
  std::vector<Extent> extents;
  for (int e = 0; e < entries; ++e) {
    size_t at = Le32(bytes, kTrackTable + 4 * static_cast<size_t>(e));
    if (at == 0) continue;  // an absent track
    // The messages are made only for a fault: this runs over every sector.
    auto name = [e] { return TrackName(e); };
    if (at < header) Broken(name() + " starts at offset " + std::to_string(at) + ", inside the header");
    if (at >= bytes.size())
      Broken(name() + " starts at offset " + std::to_string(at) + ", past the end of the " +
             (disks.size() > 1 ? "disk (" : "file (") + std::to_string(bytes.size()) + " bytes)");
    ImageTrack track{e / 2, e % 2, {}};
    const size_t begin = at;
    size_t count = 1;
    for (size_t k = 0; k < count; ++k) {
      auto sector = [&] { return name() + " sector " + std::to_string(k + 1); };
      if (bytes.size() - at < kSectorHeader)
        Broken("the header of " + sector() + " at offset " + std::to_string(at) + " runs past the end of the file");
      size_t stated = Le16(bytes, at + kCountField);
      if (k == 0) {
        if (stated == 0) Broken(name() + " says it holds 0 sectors");
        count = stated;
        track.sectors.reserve(count);
      } else if (stated != count) {
        Broken(sector() + " says the track holds " + std::to_string(stated) + " sectors, its first sector " +
               std::to_string(count));
      }
      size_t size = Le16(bytes, at + kDataSizeField);
      if (bytes.size() - at - kSectorHeader < size)
        Broken("the data of " + sector() + " at offset " + std::to_string(at) + " (" + std::to_string(size) +
               " bytes) runs past the end of the file");
      ImageSector s;
      s.c = bytes[at + kIdC];
      s.h = bytes[at + kIdH];
      s.r = bytes[at + kIdR];
      s.n = bytes[at + kIdN];
      uint8_t density = bytes[at + kDensityByte];
      if (density == kDensityFM)
        s.density = Density::FM;
      else if (density == kDensityMFM || density == kDensityHighMFM)
        s.density = Density::MFM;
      else
        Broken(sector() + " has the unknown density byte " + std::to_string(density));
      s.deleted = bytes[at + kDeletedByte] != 0;
      s.status = bytes[at + kStatusByte];
      s.fileOffset = where.offset + at + kSectorHeader;
      s.data = {file.data() + s.fileOffset, size};
      track.sectors.push_back(s);
      at += kSectorHeader + size;
    }
    extents.push_back({begin, at, e});
    image.tracks.push_back(std::move(track));
  }
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.entry < b.entry;
  });
  for (size_t i = 1; i < extents.size(); ++i)
    if (extents[i].begin < extents[i - 1].end)
      Broken(TrackName(extents[i].entry) + " at offset " + std::to_string(extents[i].begin) + " overlaps " +
             TrackName(extents[i - 1].entry));
  image.file = std::move(file);
  image.fileFormat = "d88";
  image.diskOffset = where.offset;
  image.diskSize = where.size;
  image.diskNumber = number;
  return image;
}

const std::vector<uint8_t>& EncodeD88(DiskImage& image) {
  std::vector<size_t> places;
  if (image.fileFormat != "d88") {
    std::vector<uint8_t> out = Layout(image, places);
    image.diskOffset = 0;
    image.diskSize = out.size();
    image.diskNumber = 1;
    image.Adopt(std::move(out), "d88", places);
    return image.file;
  }
  // A write has already put the data in the file; its marks are put here. Data
  // of another length than recorded (a short data field) cannot be patched in.
  bool inPlace = true;
  for (const auto& t : image.tracks)
    for (const auto& s : t.sectors)
      if (s.written && !image.InFile(s)) inPlace = false;
  if (inPlace) {
    for (const auto& t : image.tracks)
      for (const auto& s : t.sectors)
        if (s.written) PutWrittenMarks(image.file, s.fileOffset - kSectorHeader, s);
    return image.file;
  }
  // The chosen disk laid out again, and the bytes of the file around it kept.
  std::vector<uint8_t> disk = Layout(image, places);
  std::vector<uint8_t> out;
  out.reserve(image.file.size() - image.diskSize + disk.size());
  const auto begin = image.file.begin() + static_cast<std::ptrdiff_t>(image.diskOffset);
  out.insert(out.end(), image.file.begin(), begin);
  out.insert(out.end(), disk.begin(), disk.end());
  out.insert(out.end(), begin + static_cast<std::ptrdiff_t>(image.diskSize), image.file.end());
  for (size_t& p : places)
    if (p != DiskImage::kNowhere) p += image.diskOffset;
  image.diskSize = disk.size();
  image.Adopt(std::move(out), "d88", places);
  return image.file;
}

}  // namespace rovak
