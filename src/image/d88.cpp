// D88 images, the PC-98 emulators' format: a header with the disk's name,
// write-protect and media bytes, the file's size and a table of track offsets;
// each track a run of sectors, each a 16-byte ID header followed by its data.
#include <algorithm>
#include <string>

#include "image/codecs.h"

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
int EntryOf(const ImageTrack& t) { return t.cylinder * 2 + t.head; }

[[noreturn]] void Broken(const std::string& what) { throw ImageError(what); }

// The write-protect and media bytes of a header, from its first 32 bytes.
bool HeaderBytesFit(std::span<const uint8_t> head) {
  if (head.size() < kTrackTable) return false;
  if (head[kProtectByte] != 0 && head[kProtectByte] != kProtected) return false;
  return std::find(std::begin(kMediaBytes), std::end(kMediaBytes), head[kMediaByte]) != std::end(kMediaBytes);
}

// The table's length: the old header when the first track in the file starts
// inside the new one.
size_t HeaderSize(std::span<const uint8_t> header, uint64_t diskSize) {
  uint32_t first = 0;
  for (int i = 0; i < kOldTableEntries; ++i)
    if (uint32_t at = Le32(header, kTrackTable + 4 * i); at != 0 && (first == 0 || at < first)) first = at;
  if (first != 0) return first < kHeaderSize ? kOldHeaderSize : kHeaderSize;
  return diskSize >= kHeaderSize ? kHeaderSize : kOldHeaderSize;
}

// Where each disk of the file lies: a D88 file may hold several, each with
// its own header, one after another.
struct DiskExtent {
  uint64_t offset, size;
};

// More disks than any real file holds: a file past it is refused before its
// disks are read, however small each is.
constexpr size_t kMaxDisks = 256;

// One pass over the disks' headers; the messages are made only for a fault.
std::vector<DiskExtent> Extents(const ImageSource& file) {
  std::vector<DiskExtent> disks;
  uint64_t at = 0;
  do {
    auto which = [&] {
      return disks.empty() ? std::string()
                           : "disk " + std::to_string(disks.size() + 1) + " at offset " + std::to_string(at) + ": ";
    };
    if (disks.size() == kMaxDisks)
      Broken("the file holds more than " + std::to_string(kMaxDisks) + " disks, more than any D88 file has");
    const uint64_t left = file.size() - at;
    if (left < kOldHeaderSize)
      Broken(which() + "the header is cut off: the file has " + std::to_string(left) + " bytes" +
             (disks.empty() ? "" : " more") + ", a header " + std::to_string(kOldHeaderSize) + " or " +
             std::to_string(kHeaderSize));
    const std::vector<uint8_t> head = file.Read(at, kTrackTable);
    const uint32_t size = Le32(head, kSizeField);
    if (size == 0) Broken(which() + "the disk size in the header is 0");
    bool another = false;  // a second disk follows the first
    if (disks.empty() && size < left && left - size >= kTrackTable)
      another = HeaderBytesFit(file.Read(size, kTrackTable));
    if (size > left || (disks.empty() && size < left && !another))
      Broken(which() + "the disk size in the header is " + std::to_string(size) + " bytes but the file has " +
             std::to_string(left) + (disks.empty() ? "" : " more") + (size > left ? " (cut off?)" : ""));
    disks.push_back({at, size});
    at += size;
  } while (at < file.size());
  return disks;
}

uint8_t DensityByte(Density d) { return d == Density::FM ? kDensityFM : kDensityMFM; }

// The 16 bytes a sector's header has when the image has no original to keep.
void PutSectorHeader(std::span<uint8_t> out, size_t at, const ImageSector& s, size_t count) {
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

// Where a sector's header lies in its track's room, for an image read from a D88 file.
size_t HeaderInRoom(const ImageTrack& t, const ImageSector& s) {
  return static_cast<size_t>(s.fileOffset - t.offset) - kSectorHeader;
}

// Whether the track's room holds the sector's header as the file had it.
bool HeaderKept(ImageTrack& t, const ImageSector& s) {
  return t.offset != 0 && s.fileOffset >= t.offset + kSectorHeader &&
         HeaderInRoom(t, s) + kSectorHeader <= t.FirstRoom().size();
}

// The sector's data lies where the file holds it, in the track's room.
bool InPlace(ImageTrack& t, const ImageSector& s) {
  if (!HeaderKept(t, s)) return false;
  std::span<uint8_t> room = t.FirstRoom();
  const size_t at = HeaderInRoom(t, s) + kSectorHeader;
  return at + s.data.size() <= room.size() && s.data.data() == room.data() + at &&
         Le16(room, at - kSectorHeader + kDataSizeField) == s.data.size();
}

// The disk's bytes laid out afresh from the tracks. With a D88 file, its
// header and every sector's header are kept and the tracks keep their order
// in it; only the offsets and the data sizes follow the data, and bytes that
// lay between the tracks are not carried over.
std::vector<uint8_t> Layout(DiskImage& image) {
  image.LoadAll();
  const bool keep = image.format == ImageFormat::D88 && image.file;
  std::vector<ImageTrack*> tracks;
  for (auto& t : image.tracks) {
    if (t.sectors.empty()) continue;
    if (t.head < 0 || t.head > 1 || t.cylinder < 0 || EntryOf(t) >= kTableEntries)
      Broken("track " + std::to_string(t.cylinder) + "." + std::to_string(t.head) +
             " has no place in a D88 image");
    if (t.sectors.size() > 0xFFFF) Broken("too many sectors on a track for a D88 image");
    for (const auto& s : t.sectors)
      if (s.data.size() > 0xFFFF) Broken("a sector too long for a D88 image");
    tracks.push_back(&t);
  }
  if (keep)
    std::stable_sort(tracks.begin(), tracks.end(), [](const ImageTrack* a, const ImageTrack* b) { return a->offset < b->offset; });

  std::vector<uint8_t> header;
  if (keep) header = image.file->Read(image.diskOffset, kOldHeaderSize);
  size_t total = keep ? HeaderSize(header, image.diskSize) : kHeaderSize;
  for (const ImageTrack* t : tracks)
    for (const auto& s : t->sectors) total += kSectorHeader + s.data.size();
  std::vector<uint8_t> out(total, 0);
  if (keep) {
    std::copy_n(header.begin(), kTrackTable, out.begin());
    out[kProtectByte] = image.writeProtected ? kProtected : 0;
  } else {
    std::copy_n(image.name.begin(), std::min(image.name.size(), kNameSize), out.begin());
    out[kProtectByte] = image.writeProtected ? kProtected : 0;
    out[kMediaByte] = kMedia2HD;
  }
  size_t at = keep ? HeaderSize(header, image.diskSize) : kHeaderSize;
  for (ImageTrack* t : tracks) {
    PutLe32(out, kTrackTable + 4 * static_cast<size_t>(EntryOf(*t)), at);
    for (const auto& s : t->sectors) {
      if (keep && HeaderKept(*t, s)) {
        std::copy_n(t->FirstRoom().begin() + static_cast<std::ptrdiff_t>(HeaderInRoom(*t, s)), kSectorHeader,
                    out.begin() + static_cast<std::ptrdiff_t>(at));
        if (s.written) PutWrittenMarks(out, at, s);
      } else {
        PutSectorHeader(out, at, s, t->sectors.size());
      }
      PutLe16(out, at + kDataSizeField, s.data.size());
      at += kSectorHeader;
      std::copy(s.data.begin(), s.data.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
      at += s.data.size();
    }
  }
  PutLe32(out, kSizeField, out.size());
  return out;
}

}  // namespace

Claim ClaimD88(const ImageSource& file) {
  // A D88 file has no signature: its header bytes must fit, and its sizes agree with the file.
  if (!HeaderBytesFit(file.Head())) return Claim::None;
  try {
    Extents(file);
  } catch (const ImageError&) {
    return Claim::Resembles;
  }
  return Claim::Header;
}

const char* D88MediaName(int media) {
  for (size_t i = 0; i < std::size(kMediaBytes); ++i)
    if (kMediaBytes[i] == media) return kMediaNames[i];
  return "unknown";
}

int D88Disks(const ImageSource& file) { return static_cast<int>(Extents(file).size()); }

DiskImage OpenD88(std::shared_ptr<const ImageSource> file, int number) {
  const std::vector<DiskExtent> disks = Extents(*file);
  if (number < 1 || static_cast<size_t>(number) > disks.size())
    Broken("there is no disk " + std::to_string(number) + ": the file holds " + std::to_string(disks.size()));
  const DiskExtent where = disks[static_cast<size_t>(number) - 1];
  const std::vector<uint8_t> bytes = file->Read(where.offset, static_cast<size_t>(std::min<uint64_t>(where.size, kHeaderSize)));
  const size_t header = HeaderSize(bytes, where.size);
  if (bytes.size() < header) Broken("the header is cut off inside the track table");
  const int entries = static_cast<int>((header - kTrackTable) / 4);

  DiskImage image;
  image.writeProtected = bytes[kProtectByte] == kProtected;
  image.protectByte = bytes[kProtectByte];
  image.mediaByte = bytes[kMediaByte];
  image.name.assign(bytes.begin(), std::find(bytes.begin(), bytes.begin() + kNameSize, 0));
  for (int e = 0; e < entries; ++e) {
    const size_t at = Le32(bytes, kTrackTable + 4 * static_cast<size_t>(e));
    if (at == 0) continue;  // an absent track
    if (at < header) Broken(TrackName(e) + " starts at offset " + std::to_string(at) + ", inside the header");
    if (at >= where.size)
      Broken(TrackName(e) + " starts at offset " + std::to_string(at) + ", past the end of the " +
             (disks.size() > 1 ? "disk (" : "file (") + std::to_string(where.size) + " bytes)");
    ImageTrack& t = image.tracks.emplace_back(e / 2, e % 2);
    t.loaded = false;
    t.offset = where.offset + at;
  }
  // A track's bytes run up to where the next one starts, in file order (by
  // the table's order among tracks at one offset), or to the disk's end.
  std::vector<ImageTrack*> order;
  for (auto& t : image.tracks) order.push_back(&t);
  std::stable_sort(order.begin(), order.end(), [](const ImageTrack* a, const ImageTrack* b) { return a->offset < b->offset; });
  for (size_t i = 0; i < order.size(); ++i) order[i]->end = i + 1 < order.size() ? order[i + 1]->offset : where.offset + where.size;
  image.file = std::move(file);
  image.format = ImageFormat::D88;
  image.diskOffset = where.offset;
  image.diskSize = where.size;
  image.diskNumber = number;
  return image;
}

void LoadD88(const DiskImage& image, ImageTrack& track) {
  const int e = EntryOf(track);
  // The messages are made only for a fault: this runs over every sector.
  auto name = [e] { return TrackName(e); };
  const uint64_t base = image.diskOffset;  // offsets in messages count from the disk's start
  const size_t diskEnd = static_cast<size_t>(image.diskSize);
  // The track that starts where this one's bytes end, which a sector running on would overlap.
  auto overlapped = [&]() -> std::string {
    const ImageTrack* next = nullptr;
    for (const auto& t : image.tracks)
      if (&t != &track && t.offset == track.end && (t.offset != track.offset || EntryOf(t) > e) &&
          (!next || EntryOf(t) < EntryOf(*next)))
        next = &t;
    return next ? TrackName(EntryOf(*next)) + " at offset " + std::to_string(next->offset - base) + " overlaps " + name()
                : name() + " runs into the next track";
  };
  std::span<uint8_t> room = track.Hold(static_cast<size_t>(track.end - track.offset));
  image.file->ReadAt(track.offset, room);
  const size_t start = static_cast<size_t>(track.offset - base);
  const size_t limit = start + room.size();
  size_t at = start;  // from the disk's start
  size_t count = 1;
  for (size_t k = 0; k < count; ++k) {
    auto sector = [&] { return name() + " sector " + std::to_string(k + 1); };
    if (diskEnd - at < kSectorHeader)
      Broken("the header of " + sector() + " at offset " + std::to_string(at) + " runs past the end of the file");
    if (limit - at < kSectorHeader) Broken(overlapped());
    const std::span<const uint8_t> h = room.subspan(at - start, kSectorHeader);
    size_t stated = Le16(h, kCountField);
    if (k == 0) {
      if (stated == 0) Broken(name() + " says it holds 0 sectors");
      count = stated;
      track.sectors.reserve(count);
    } else if (stated != count) {
      Broken(sector() + " says the track holds " + std::to_string(stated) + " sectors, its first sector " +
             std::to_string(count));
    }
    size_t size = Le16(h, kDataSizeField);
    if (diskEnd - at - kSectorHeader < size)
      Broken("the data of " + sector() + " at offset " + std::to_string(at) + " (" + std::to_string(size) +
             " bytes) runs past the end of the file");
    if (limit - at - kSectorHeader < size) Broken(overlapped());
    ImageSector s;
    s.c = h[kIdC];
    s.h = h[kIdH];
    s.r = h[kIdR];
    s.n = h[kIdN];
    uint8_t density = h[kDensityByte];
    if (density == kDensityFM)
      s.density = Density::FM;
    else if (density == kDensityMFM || density == kDensityHighMFM)
      s.density = Density::MFM;
    else
      Broken(sector() + " has the unknown density byte " + std::to_string(density));
    s.deleted = h[kDeletedByte] != 0;
    s.status = h[kStatusByte];
    s.fileOffset = base + at + kSectorHeader;
    s.data = room.subspan(at - start + kSectorHeader, size);
    track.sectors.push_back(s);
    at += kSectorHeader + size;
  }
}

NewFile EncodeD88(DiskImage& image) {
  NewFile file;
  if (image.format != ImageFormat::D88 || !image.file) {
    file.Add(Layout(image));
    return file;
  }
  // A write has already put the data in its track's room; its marks are put
  // here, and the written tracks go in as their rooms. Data of another length
  // than recorded (a short data field) lays the disk out again.
  bool inPlace = true;
  for (auto& t : image.tracks)
    for (const auto& s : t.sectors)
      if (s.written && !InPlace(t, s)) inPlace = false;
  const ImageSource& old = *image.file;
  if (!inPlace) {
    file.Copy(0, image.diskOffset);
    file.Add(Layout(image));
    file.Copy(image.diskOffset + image.diskSize, old.size() - image.diskOffset - image.diskSize);
    return file;
  }
  std::vector<ImageTrack*> written;
  for (auto& t : image.tracks)
    if (t.Written()) written.push_back(&t);
  std::sort(written.begin(), written.end(), [](const ImageTrack* a, const ImageTrack* b) { return a->offset < b->offset; });
  uint64_t at = 0;
  // The write-protect byte, where the image's mark has changed (lwdisk protect).
  if ((image.protectByte == kProtected) != image.writeProtected) {
    file.Copy(0, image.diskOffset + kProtectByte);
    file.Add({static_cast<uint8_t>(image.writeProtected ? kProtected : 0)});
    at = image.diskOffset + kProtectByte + 1;
  }
  for (ImageTrack* t : written) {
    std::span<uint8_t> room = t->FirstRoom();
    for (const auto& s : t->sectors)
      if (s.written) PutWrittenMarks(room, HeaderInRoom(*t, s), s);
    file.Copy(at, t->offset - at);
    file.AddView(room);
    at = t->end;
  }
  file.Copy(at, old.size() - at);
  return file;
}

}  // namespace rovak
