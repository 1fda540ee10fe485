// ImageDisk (IMD) images: a header line "IMD ...", a comment ended by 0x1A,
// then one record per track: mode, cylinder, head and flags, sector count,
// size code, the sector numbering map, the optional cylinder and head maps,
// and one data record per sector.
//
// What each data record gives a read:
//   0 unavailable            the sector is not on the track (0xC0, or 0xE0 on a track of nothing else)
//   1, 2 normal, compressed   0x00
//   3, 4 deleted mark         0x10, the disk BIOS's success past a deleted data mark
//   5, 6 data error           0xB0, the disk BIOS's data CRC error, with the data as recorded
//   7, 8 deleted, data error  0xB0
// A compressed record holds one byte that fills the sector.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "image/codecs.h"

namespace rovak {

namespace {

constexpr uint8_t kSignature[] = {'I', 'M', 'D', ' '};
constexpr uint8_t kCommentEnd = 0x1A;
constexpr size_t kTrackHeader = 5;  // mode, cylinder, head, count, size code
constexpr uint8_t kModes = 6;       // 0-2 FM at 500, 300, 250 kbps; 3-5 MFM at the same rates
constexpr uint8_t kModeFM500 = 0;
constexpr uint8_t kModeMFM500 = 3;
constexpr uint8_t kCylinderMapFlag = 0x80;
constexpr uint8_t kHeadMapFlag = 0x40;
constexpr uint8_t kHeadMask = 0x3F;
constexpr uint8_t kMaxSizeCode = 6;  // 128 << 6 = 8192
constexpr uint8_t kVariableSizes = 0xFF;

// Data record types: 0 unavailable; then normal, compressed, for each of
// plain, deleted, data error, deleted with data error.
constexpr uint8_t kUnavailable = 0;
constexpr uint8_t kRecordTypes = 9;

bool Compressed(uint8_t type) { return type != kUnavailable && type % 2 == 0; }
bool DeletedMark(uint8_t type) { return type == 3 || type == 4 || type == 7 || type == 8; }
bool DataError(uint8_t type) { return type >= 5; }
uint8_t RecordType(bool deleted, bool error, bool compressed) {
  return static_cast<uint8_t>(1 + (error ? 4 : 0) + (deleted ? 2 : 0) + (compressed ? 1 : 0));
}

[[noreturn]] void Broken(const std::string& what) { throw ImageError(what); }

// Reads a file forward through a window, for the walk over its records.
class Reader {
 public:
  explicit Reader(const ImageSource& file) : file_(file) {}
  uint64_t size() const { return file_.size(); }
  // The byte at `at`, which lies inside the file.
  uint8_t At(uint64_t at) {
    if (at < from_ || at >= from_ + window_.size()) {
      from_ = at;
      window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, file_.size() - at)));
      file_.ReadAt(at, window_);
    }
    return window_[static_cast<size_t>(at - from_)];
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;
  const ImageSource& file_;
  std::vector<uint8_t> window_;
  uint64_t from_ = 0;
};

struct SectorRecord {
  size_t offset;  // of its type byte, in the track's bytes
  uint8_t type;
};

// A track as its bytes give it: the header, the maps, the records.
struct Track {
  uint8_t mode, cylinder, head, sizeCode;
  std::span<const uint8_t> numbers, cylinders, heads;  // per sector, in the track's bytes
  size_t recordsOffset;                                // of its first data record
  std::vector<SectorRecord> records;
  size_t SectorSize() const { return size_t{128} << sizeCode; }
};

size_t RecordSize(size_t sectorSize, uint8_t type) {
  return type == kUnavailable ? 1 : Compressed(type) ? 2 : 1 + sectorSize;
}

std::string TrackName(int cylinder, int head) {
  return "track " + std::to_string(cylinder) + "." + std::to_string(head);
}

std::string AtOffset(uint64_t at) { return " at offset " + std::to_string(at); }

// One track header and what it says of the track: checked, and where the
// track ends. `byte(at)` gives the file's byte at `at`, which lies inside it.
// The messages are made only for a fault: this runs over every record.
template <typename Byte>
uint64_t WalkTrack(Byte byte, uint64_t at, uint64_t size, Track& t, std::array<bool, 256 * 2>* seen) {
  const uint64_t trackAt = at;
  if (size - at < kTrackHeader) Broken("the track header" + AtOffset(trackAt) + " runs past the end of the file");
  t.mode = byte(at);
  t.cylinder = byte(at + 1);
  const uint8_t headByte = byte(at + 2);
  const size_t count = byte(at + 3);
  t.sizeCode = byte(at + 4);
  t.head = headByte & kHeadMask;
  auto name = [&] { return TrackName(t.cylinder, t.head); };
  if (t.mode >= kModes) Broken("unknown mode " + std::to_string(t.mode) + " in the track header" + AtOffset(trackAt));
  if (t.head > 1 || (headByte & ~(kHeadMask | kCylinderMapFlag | kHeadMapFlag)))
    Broken("impossible head byte " + std::to_string(headByte) + " in the track header" + AtOffset(trackAt));
  if (t.sizeCode == kVariableSizes)
    Broken(name() + AtOffset(trackAt) + " has sectors of several sizes, which this program does not read");
  if (t.sizeCode > kMaxSizeCode)
    Broken("unknown sector size code " + std::to_string(t.sizeCode) + " in the track header" + AtOffset(trackAt));
  if (seen) {
    bool& twice = (*seen)[size_t{t.cylinder} * 2 + t.head];
    if (twice) Broken(name() + AtOffset(trackAt) + " appears twice");
    twice = true;
  }
  at += kTrackHeader;
  auto map = [&](const char* what) {
    if (size - at < count) Broken("the " + std::string(what) + " of " + name() + " runs past the end of the file");
    at += count;
  };
  map("sector numbering map");
  if (headByte & kCylinderMapFlag) map("cylinder map");
  if (headByte & kHeadMapFlag) map("head map");
  t.recordsOffset = static_cast<size_t>(at - trackAt);
  t.records.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    auto sector = [&] { return name() + " sector record " + std::to_string(k + 1) + AtOffset(at); };
    if (at >= size) Broken(sector() + " is missing: the file ends");
    const uint8_t type = byte(at);
    if (type >= kRecordTypes) Broken(sector() + " has the unknown type " + std::to_string(type));
    if (size - at < RecordSize(t.SectorSize(), type)) Broken(sector() + " runs past the end of the file");
    t.records.push_back({static_cast<size_t>(at - trackAt), type});
    at += RecordSize(t.SectorSize(), type);
  }
  return at;
}

// A track's own bytes, read again, and what they say.
Track Parsed(std::span<const uint8_t> bytes) {
  Track t{};
  WalkTrack([&](uint64_t at) { return bytes[static_cast<size_t>(at)]; }, 0, bytes.size(), t, nullptr);
  const uint8_t headByte = bytes[2];
  const size_t count = bytes[3];
  size_t at = kTrackHeader;
  t.numbers = bytes.subspan(at, count);
  at += count;
  if (headByte & kCylinderMapFlag) {
    t.cylinders = bytes.subspan(at, count);
    at += count;
  }
  if (headByte & kHeadMapFlag) t.heads = bytes.subspan(at, count);
  return t;
}

bool Uniform(std::span<const uint8_t> data) {
  return !data.empty() && std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; });
}

// One data record for a sector.
void PutRecord(std::vector<uint8_t>& out, const ImageSector& s, bool deleted, bool error, bool compressible) {
  bool compressed = compressible && Uniform(s.data);
  out.push_back(RecordType(deleted, error, compressed));
  if (compressed)
    out.push_back(s.data[0]);
  else
    out.insert(out.end(), s.data.begin(), s.data.end());
}

// A new file from the tracks alone.
std::vector<uint8_t> Fresh(DiskImage& image) {
  image.LoadAll();
  std::tm now = SystemClock().Now();
  char line[64];
  std::snprintf(line, sizeof line, "IMD 1.18: %02d/%02d/%04d %02d:%02d:%02d\r\n", now.tm_mday % 100,
                (now.tm_mon + 1) % 100, (now.tm_year + 1900) % 10000, now.tm_hour % 100, now.tm_min % 100,
                now.tm_sec % 100);
  std::string head = std::string(line) + "LANWORD disk\r\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.push_back(kCommentEnd);
  for (const auto& t : image.tracks) {
    auto name = [&] { return TrackName(t.cylinder, t.head); };
    if (t.cylinder < 0 || t.cylinder > 255 || t.head < 0 || t.head > 1)
      Broken(name() + " has no place in an IMD image");
    if (t.sectors.size() > 255) Broken(name() + " has more sectors than an IMD track holds");
    bool cylinderMap = false, headMap = false;
    uint8_t sizeCode = 0;
    Density density = Density::MFM;
    for (size_t i = 0; i < t.sectors.size(); ++i) {
      const ImageSector& s = t.sectors[i];
      if (i == 0) {
        sizeCode = s.n;
        density = s.density;
      }
      if (s.n != sizeCode || s.n > kMaxSizeCode || s.data.size() != size_t{128} << s.n)
        Broken(name() + " has sectors of several sizes, which an IMD track cannot hold");
      if (s.density != density) Broken(name() + " mixes FM and MFM sectors, which an IMD track cannot hold");
      cylinderMap |= s.c != t.cylinder;
      headMap |= s.h != t.head;
    }
    out.push_back(density == Density::FM ? kModeFM500 : kModeMFM500);
    out.push_back(static_cast<uint8_t>(t.cylinder));
    out.push_back(static_cast<uint8_t>(t.head | (cylinderMap ? kCylinderMapFlag : 0) | (headMap ? kHeadMapFlag : 0)));
    out.push_back(static_cast<uint8_t>(t.sectors.size()));
    out.push_back(sizeCode);
    for (const auto& s : t.sectors) out.push_back(s.r);
    if (cylinderMap)
      for (const auto& s : t.sectors) out.push_back(s.c);
    if (headMap)
      for (const auto& s : t.sectors) out.push_back(s.h);
    for (const auto& s : t.sectors) {
      bool deleted = s.deleted || s.status == status::kOkDeletedMark;
      bool error = s.status != status::kOk && s.status != status::kOkDeletedMark;
      PutRecord(out, s, deleted, error, true);
    }
  }
  return out;
}

// A written track encoded again from its old bytes: the header and maps as
// they were, a record not written as it stands. A record written becomes a
// normal record (a write lays down a good data mark), a compressed record
// staying compressed while its data is one byte repeated.
std::vector<uint8_t> Reencoded(const ImageTrack& track, std::span<const uint8_t> old) {
  const Track t = Parsed(old);
  std::vector<uint8_t> out(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(t.recordsOffset));
  out.reserve(old.size() + 256);
  size_t k = 0;  // the sectors, one for each record that is not "unavailable"
  for (const SectorRecord& rec : t.records) {
    const size_t size = RecordSize(t.SectorSize(), rec.type);
    const ImageSector* s = rec.type == kUnavailable || k >= track.sectors.size() ? nullptr : &track.sectors[k++];
    if (!s || !s->written) {
      out.insert(out.end(), old.begin() + static_cast<std::ptrdiff_t>(rec.offset),
                 old.begin() + static_cast<std::ptrdiff_t>(rec.offset + size));
      continue;
    }
    if (s->data.size() != t.SectorSize())
      Broken(TrackName(t.cylinder, t.head) + ": a sector written with " + std::to_string(s->data.size()) +
             " bytes on a track of " + std::to_string(t.SectorSize()) + "-byte sectors");
    PutRecord(out, *s, s->deleted, s->status != status::kOk, Compressed(rec.type));
  }
  return out;
}

}  // namespace

Claim ClaimImd(const ImageSource& file) {
  std::span<const uint8_t> head = file.Head();
  return head.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), head.begin())
             ? Claim::Signature
             : Claim::None;
}

int ImdDisks(const ImageSource&) { return 1; }

// The header line and the comment, then a walk over the track headers and
// the records' types, which is all the table of tracks an IMD file has. A
// fault met on the way ends the list: the tracks before it still read.
DiskImage OpenImd(std::shared_ptr<const ImageSource> file, int disk) {
  if (ClaimImd(*file) != Claim::Signature) Broken("no \"IMD \" header line");
  if (disk != 1) Broken("an IMD image holds one disk");
  Reader reader(*file);
  const uint64_t size = file->size();
  uint64_t at = 0;
  DiskImage image;
  while (at < size && reader.At(at) != kCommentEnd) image.comment += static_cast<char>(reader.At(at++));
  if (at == size) Broken("the comment has no end mark (0x1A)");
  ++at;
  std::array<bool, 256 * 2> seen{};  // by cylinder and head
  try {
    while (at < size) {
      Track t{};
      const uint64_t end = WalkTrack([&](uint64_t i) { return reader.At(i); }, at, size, t, &seen);
      ImageTrack& track = image.tracks.emplace_back(t.cylinder, t.head);
      track.loaded = false;
      track.offset = at;
      track.end = end;
      at = end;
    }
  } catch (const ImageError& e) {
    image.listFault = e.what();
  }
  image.file = std::move(file);
  image.format = ImageFormat::Imd;
  image.diskSize = size;
  return image;
}

void LoadImd(const DiskImage& image, ImageTrack& track) {
  const std::vector<uint8_t> bytes = image.file->Read(track.offset, static_cast<size_t>(track.end - track.offset));
  const Track t = Parsed(bytes);
  size_t available = 0;
  for (const SectorRecord& rec : t.records) available += rec.type != kUnavailable;
  std::span<uint8_t> room = track.Hold(available * t.SectorSize());
  track.sectors.reserve(available);
  const Density density = t.mode < kModeMFM500 ? Density::FM : Density::MFM;
  for (size_t k = 0; k < t.records.size(); ++k) {
    const SectorRecord& rec = t.records[k];
    if (rec.type == kUnavailable) continue;
    ImageSector s;
    s.c = t.cylinders.empty() ? t.cylinder : t.cylinders[k];
    s.h = t.heads.empty() ? t.head : t.heads[k];
    s.r = t.numbers[k];
    s.n = t.sizeCode;
    s.density = density;
    s.deleted = DeletedMark(rec.type);
    s.status = DataError(rec.type) ? status::kDataCrc : status::kOk;
    s.fileOffset = track.offset + rec.offset + 1;
    s.data = room.first(t.SectorSize());
    room = room.subspan(t.SectorSize());
    if (Compressed(rec.type))
      std::fill(s.data.begin(), s.data.end(), bytes[rec.offset + 1]);
    else
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(rec.offset + 1), s.data.size(), s.data.begin());
    track.sectors.push_back(s);
  }
}

NewFile EncodeImd(DiskImage& image) {
  NewFile file;
  if (image.format != ImageFormat::Imd || !image.file) {
    file.Add(Fresh(image));
    return file;
  }
  std::vector<const ImageTrack*> written;
  for (const auto& t : image.tracks)
    if (t.Written()) written.push_back(&t);
  std::sort(written.begin(), written.end(), [](const ImageTrack* a, const ImageTrack* b) { return a->offset < b->offset; });
  // Each written track is encoded again as the new file reaches it, from its
  // old bytes read then: one is held at a time, however many were written.
  uint64_t at = 0;
  for (const ImageTrack* t : written) {
    file.Copy(at, t->offset - at);
    file.AddMade([t, old = image.file] { return Reencoded(*t, old->Read(t->offset, static_cast<size_t>(t->end - t->offset))); });
    at = t->end;
  }
  file.Copy(at, image.file->size() - at);
  return file;
}

}  // namespace rovak
