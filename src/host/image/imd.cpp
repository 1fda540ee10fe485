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
#include "host/image/codecs.h"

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

struct SectorRecord {
  size_t offset;  // of its type byte
  uint8_t type;
};

struct Track {
  size_t offset;         // of its mode byte
  size_t recordsOffset;  // of its first data record
  uint8_t mode, cylinder, head, sizeCode;
  std::span<const uint8_t> numbers, cylinders, heads;  // per sector, in the file's bytes
  std::vector<SectorRecord> records;
  size_t SectorSize() const { return size_t{128} << sizeCode; }
};

struct Parsed {
  size_t headerEnd;  // behind the comment's end mark
  std::vector<Track> tracks;
};

size_t RecordSize(const Track& t, uint8_t type) {
  return type == kUnavailable ? 1 : Compressed(type) ? 2 : 1 + t.SectorSize();
}

std::string TrackName(const Track& t) {
  return "track " + std::to_string(t.cylinder) + "." + std::to_string(t.head);
}

std::string AtOffset(size_t at) { return " at offset " + std::to_string(at); }

// The file's tracks and records, every length checked against the file. The
// messages are made only for a fault: this runs over every record.
Parsed Parse(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
    Broken("no \"IMD \" header line");
  auto end = std::find(bytes.begin(), bytes.end(), kCommentEnd);
  if (end == bytes.end()) Broken("the comment has no end mark (0x1A)");
  Parsed p{static_cast<size_t>(end - bytes.begin()) + 1, {}};
  std::array<bool, 256 * 2> seen{};  // by cylinder and head
  size_t at = p.headerEnd;
  while (at < bytes.size()) {
    const size_t trackAt = at;
    if (bytes.size() - at < kTrackHeader)
      Broken("the track header" + AtOffset(trackAt) + " runs past the end of the file");
    Track t{};
    t.offset = at;
    t.mode = bytes[at];
    t.cylinder = bytes[at + 1];
    uint8_t headByte = bytes[at + 2];
    size_t count = bytes[at + 3];
    t.sizeCode = bytes[at + 4];
    t.head = headByte & kHeadMask;
    if (t.mode >= kModes) Broken("unknown mode " + std::to_string(t.mode) + " in the track header" + AtOffset(trackAt));
    if (t.head > 1 || (headByte & ~(kHeadMask | kCylinderMapFlag | kHeadMapFlag)))
      Broken("impossible head byte " + std::to_string(headByte) + " in the track header" + AtOffset(trackAt));
    if (t.sizeCode == kVariableSizes)
      Broken(TrackName(t) + AtOffset(trackAt) + " has sectors of several sizes, which this program does not read");
    if (t.sizeCode > kMaxSizeCode)
      Broken("unknown sector size code " + std::to_string(t.sizeCode) + " in the track header" + AtOffset(trackAt));
    bool& twice = seen[size_t{t.cylinder} * 2 + t.head];
    if (twice) Broken(TrackName(t) + AtOffset(trackAt) + " appears twice");
    twice = true;
    at += kTrackHeader;
    auto map = [&](std::span<const uint8_t>& into, const char* what) {
      if (bytes.size() - at < count)
        Broken("the " + std::string(what) + " of " + TrackName(t) + " runs past the end of the file");
      into = bytes.subspan(at, count);
      at += count;
    };
    map(t.numbers, "sector numbering map");
    if (headByte & kCylinderMapFlag) map(t.cylinders, "cylinder map");
    if (headByte & kHeadMapFlag) map(t.heads, "head map");
    t.recordsOffset = at;
    t.records.reserve(count);
    for (size_t k = 0; k < count; ++k) {
      auto sector = [&] { return TrackName(t) + " sector record " + std::to_string(k + 1) + AtOffset(at); };
      if (at >= bytes.size()) Broken(sector() + " is missing: the file ends");
      uint8_t type = bytes[at];
      if (type >= kRecordTypes) Broken(sector() + " has the unknown type " + std::to_string(type));
      if (bytes.size() - at < RecordSize(t, type)) Broken(sector() + " runs past the end of the file");
      t.records.push_back({at, type});
      at += RecordSize(t, type);
    }
    p.tracks.push_back(std::move(t));
  }
  return p;
}

bool Uniform(std::span<const uint8_t> data) {
  return !data.empty() && std::all_of(data.begin(), data.end(), [&](uint8_t b) { return b == data[0]; });
}

// One data record for a sector; gives where its data lies in `out`, or
// kNowhere for a compressed record.
size_t PutRecord(std::vector<uint8_t>& out, const ImageSector& s, bool deleted, bool error, bool compressible) {
  bool compressed = compressible && Uniform(s.data);
  out.push_back(RecordType(deleted, error, compressed));
  if (compressed) {
    out.push_back(s.data[0]);
    return DiskImage::kNowhere;
  }
  out.insert(out.end(), s.data.begin(), s.data.end());
  return out.size() - s.data.size();
}

// A new file from the tracks alone; `places` gets where each sector's data lies.
std::vector<uint8_t> Fresh(const DiskImage& image, std::vector<size_t>& places) {
  std::tm now = SystemClock().Now();
  char line[64];
  std::snprintf(line, sizeof line, "IMD 1.18: %02d/%02d/%04d %02d:%02d:%02d\r\n", now.tm_mday % 100,
                (now.tm_mon + 1) % 100, (now.tm_year + 1900) % 10000, now.tm_hour % 100, now.tm_min % 100,
                now.tm_sec % 100);
  std::string head = std::string(line) + "LANWORD disk\r\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.push_back(kCommentEnd);
  places.clear();
  for (const auto& t : image.tracks) {
    auto name = [&] { return "track " + std::to_string(t.cylinder) + "." + std::to_string(t.head); };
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
      places.push_back(PutRecord(out, s, deleted, error, true));
    }
  }
  return out;
}

}  // namespace

bool RecogniseImd(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

int ImdDisks(std::span<const uint8_t> bytes) {
  Parse(bytes);
  return 1;
}

DiskImage DecodeImd(std::vector<uint8_t> file, int disk) {
  Parsed p = Parse(file);
  if (disk != 1) Broken("an IMD image holds one disk");
  DiskImage image;
  // A compressed record's sector needs room of its own: all of them in one
  // block, each filled once with its byte.
  size_t room = 0;
  for (const Track& t : p.tracks)
    for (const SectorRecord& rec : t.records)
      if (Compressed(rec.type)) room += t.SectorSize();
  std::vector<uint8_t> filled;
  filled.reserve(room);
  for (const Track& t : p.tracks)
    for (const SectorRecord& rec : t.records)
      if (Compressed(rec.type)) filled.insert(filled.end(), t.SectorSize(), file[rec.offset + 1]);
  std::span<uint8_t> held = image.Hold(std::move(filled));
  for (const Track& t : p.tracks) {
    ImageTrack track{t.cylinder, t.head, {}};
    track.sectors.reserve(t.records.size());
    Density density = t.mode < kModeMFM500 ? Density::FM : Density::MFM;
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
      s.fileOffset = rec.offset + 1;
      if (Compressed(rec.type)) {
        s.data = held.first(t.SectorSize());
        held = held.subspan(t.SectorSize());
      } else {
        s.data = {file.data() + s.fileOffset, t.SectorSize()};
      }
      track.sectors.push_back(s);
    }
    image.tracks.push_back(std::move(track));
  }
  image.comment.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(p.headerEnd - 1));
  image.file = std::move(file);
  image.fileFormat = "imd";
  image.diskSize = image.file.size();
  return image;
}

// A record written becomes a normal record (a write lays down a good data
// mark), a compressed record staying compressed while its data is one byte
// repeated. Where no record changes its length the file is changed in place;
// else it is walked record by record, a record not written copied as it stands.
const std::vector<uint8_t>& EncodeImd(DiskImage& image) {
  if (image.fileFormat != "imd") {
    std::vector<size_t> places;
    std::vector<uint8_t> out = Fresh(image, places);
    image.Adopt(std::move(out), "imd", places);
    image.diskSize = image.file.size();
    return image.file;
  }
  // Every sector by its record's offset, and its place in track order.
  struct Placed {
    size_t record;
    ImageSector* sector;
    size_t index;
  };
  std::vector<Placed> sectors;
  bool anyWritten = false;
  size_t index = 0;
  for (auto& t : image.tracks)
    for (auto& s : t.sectors) {
      sectors.push_back({s.fileOffset - 1, &s, index++});
      anyWritten |= s.written;
    }
  if (!anyWritten) return image.file;
  if (!std::is_sorted(sectors.begin(), sectors.end(), [](const Placed& a, const Placed& b) { return a.record < b.record; }))
    std::stable_sort(sectors.begin(), sectors.end(), [](const Placed& a, const Placed& b) { return a.record < b.record; });
  std::vector<uint8_t>& in = image.file;
  Parsed p = Parse(in);
  // Each record's sector (the last listed there) or nullptr, in file order:
  // the records come in the order of their offsets, as the sectors now do.
  std::vector<Placed*> sectorOf;
  sectorOf.reserve(sectors.size());
  size_t next = 0;
  for (const Track& t : p.tracks)
    for (const SectorRecord& rec : t.records) {
      while (next < sectors.size() && sectors[next].record < rec.offset) ++next;
      Placed* found = nullptr;
      while (next < sectors.size() && sectors[next].record == rec.offset) found = &sectors[next++];
      sectorOf.push_back(found);
    }
  auto written = [](const Placed* w) -> const ImageSector* { return w && w->sector->written ? w->sector : nullptr; };
  bool inPlace = true;
  size_t k = 0;
  for (const Track& t : p.tracks)
    for (const SectorRecord& rec : t.records) {
      const ImageSector* w = written(sectorOf[k++]);
      if (!w) continue;
      const ImageSector& s = *w;
      if (s.data.size() != t.SectorSize())
        Broken(TrackName(t) + ": a sector written with " + std::to_string(s.data.size()) + " bytes on a track of " +
               std::to_string(t.SectorSize()) + "-byte sectors");
      if (Compressed(rec.type) && !Uniform(s.data)) inPlace = false;
    }
  if (inPlace) {
    k = 0;
    for (const Track& t : p.tracks)
      for (const SectorRecord& rec : t.records) {
        const ImageSector* w = written(sectorOf[k++]);
        if (!w) continue;
        const ImageSector& s = *w;
        const bool compressed = Compressed(rec.type);
        in[rec.offset] = RecordType(s.deleted, s.status != status::kOk, compressed);
        if (compressed) in[rec.offset + 1] = s.data[0];  // else the write has put the data in place
      }
    return in;
  }
  std::vector<size_t> places(index, DiskImage::kNowhere);
  std::vector<uint8_t> out(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(p.headerEnd));
  out.reserve(in.size() + 256);
  k = 0;
  for (const Track& t : p.tracks) {
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(t.offset),
               in.begin() + static_cast<std::ptrdiff_t>(t.recordsOffset));
    for (const SectorRecord& rec : t.records) {
      const size_t at = out.size();
      Placed* w = sectorOf[k++];
      if (!written(w)) {
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(rec.offset),
                   in.begin() + static_cast<std::ptrdiff_t>(rec.offset + RecordSize(t, rec.type)));
        if (w && !Compressed(rec.type)) places[w->index] = at + 1;
      } else {
        const ImageSector& s = *w->sector;
        places[w->index] = PutRecord(out, s, s.deleted, s.status != status::kOk, Compressed(rec.type));
      }
      if (w) w->sector->fileOffset = at + 1;  // Adopt sets it again where the data lies
    }
  }
  image.Adopt(std::move(out), "imd", places);
  image.diskSize = image.file.size();
  return image.file;
}

}  // namespace rovak
