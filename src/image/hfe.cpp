// HFE images, the bit cells of every track as a floppy emulator plays them: a
// header block ("HXCPICFE", or "HXCHFEV3" whose tracks may hold opcodes), a
// track table of a block's offset and a byte length per cylinder, and each
// cylinder's two sides interleaved 256 bytes at a time in 512-byte blocks, the
// first cell of each byte in its lowest bit.
//
// A track is read as a controller reads it (bitcells.h); a written track is
// laid down afresh in the same number of cells, in place, and every other
// track's blocks stay as they were.
#include <algorithm>
#include <array>
#include <cstring>

#include "image/bitcells.h"
#include "image/codecs.h"

namespace rovak {

namespace {

constexpr size_t kBlock = 512, kHalf = 256;
constexpr char kSignatureV1[] = "HXCPICFE", kSignatureV3[] = "HXCHFEV3";
constexpr size_t kSignatureLength = 8;

// The header's fields.
constexpr size_t kRevisionAt = 0x08, kTracksAt = 0x09, kSidesAt = 0x0A, kEncodingAt = 0x0B, kBitRateAt = 0x0C,
                 kRpmAt = 0x0E, kInterfaceAt = 0x10, kTrackListAt = 0x12, kWriteAllowedAt = 0x14,
                 kSingleStepAt = 0x15, kTrack0s0AltAt = 0x16, kTrack0s0EncodingAt = 0x17, kTrack0s1AltAt = 0x18,
                 kTrack0s1EncodingAt = 0x19;
constexpr uint8_t kWriteAllowed = 0xFF, kWriteProtected = 0x00;
constexpr uint8_t kIsoIbmMfm = 0x00, kIsoIbmFm = 0x02, kUseAltEncoding = 0x00, kDefault = 0xFF;
// Ready on pin 34, as the word processor's drive gives it.
constexpr uint8_t kGenericShugart = 0x07;

// The disk as a new file records it: 500 kbit/s at 360 rpm, MFM's cells at
// twice that rate (FM's each taken twice).
constexpr uint16_t kBitRate = 500;  // kbit/s
constexpr uint16_t kRpm = 360;
constexpr size_t kCellsPerRotation = cells::CellsPerRotation(size_t{kBitRate} * 1000 * 2, kRpm);
constexpr size_t kSideBytes = kCellsPerRotation / 8;

// v3's opcodes, as bytes of cells (first cell in the top bit).
constexpr uint8_t kOpcodeMask = 0xF0, kNop = 0xF0, kSetIndex = 0xF1, kSetBitRate = 0xF2, kSkipBits = 0xF3,
                  kRandom = 0xF4;
// A bit-rate opcode's value for a cell time: 36 MHz over twice the kbit/s.
constexpr unsigned kRateClock = 18000;

constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> t{};
  for (int x = 0; x < 256; ++x) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((x >> b) & 1) << (7 - b);
    t[static_cast<size_t>(x)] = static_cast<uint8_t>(r);
  }
  return t;
}();

[[noreturn]] void Broken(const std::string& what) { throw ImageError(what); }

unsigned Le16(std::span<const uint8_t> b, size_t at) { return b[at] | unsigned{b[at + 1]} << 8; }
void SetLe16(std::span<uint8_t> b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

bool Signed(std::span<const uint8_t> bytes, const char* signature) {
  return bytes.size() >= kSignatureLength && std::memcmp(bytes.data(), signature, kSignatureLength) == 0;
}

struct Header {
  bool v3 = false;
  int cylinders = 0, sides = 0;
  unsigned bitRate = 0;
  uint64_t trackList = 0;  // its offset in bytes
};

// Where a cylinder's blocks lie: from `offset`, `length` bytes of both sides
// together, 256 of each side a block.
struct TrackEntry {
  uint64_t offset = 0;
  size_t length = 0;
  size_t SideBytes() const { return length / 2; }
  // Behind the last byte either side uses.
  uint64_t End(int sides) const {
    const size_t whole = (SideBytes() - 1) / kHalf, rest = SideBytes() - whole * kHalf;
    return offset + whole * kBlock + (sides == 2 ? kHalf + rest : rest);
  }
  size_t Blocks() const { return (SideBytes() + kHalf - 1) / kHalf; }
};

std::string CylinderName(int c) { return "cylinder " + std::to_string(c); }
std::string TrackName(int c, int side) { return "track " + std::to_string(c) + "." + std::to_string(side); }

Header ParseHeader(const ImageSource& file) {
  std::span<const uint8_t> b = file.Head();
  Header h;
  h.v3 = Signed(b, kSignatureV3);
  if (!h.v3 && !Signed(b, kSignatureV1)) Broken("no \"HXCPICFE\" or \"HXCHFEV3\" signature");
  if (b.size() < kBlock) Broken("the header is cut off: the file has " + std::to_string(file.size()) + " bytes");
  if (b[kRevisionAt] != 0) Broken("unknown format revision " + std::to_string(b[kRevisionAt]));
  h.cylinders = b[kTracksAt];
  h.sides = b[kSidesAt];
  h.bitRate = Le16(b, kBitRateAt);
  h.trackList = uint64_t{Le16(b, kTrackListAt)} * kBlock;
  if (h.cylinders == 0) Broken("the header says the file holds no tracks");
  if (h.sides != 1 && h.sides != 2) Broken("the header says the disk has " + std::to_string(h.sides) + " sides");
  if (h.trackList == 0) Broken("the track table lies in the header");
  if (h.trackList + uint64_t(h.cylinders) * 4 > file.size())
    Broken("the track table at offset " + std::to_string(h.trackList) + " runs past the end of the file");
  if (h.v3 && (h.bitRate == 0 || kRateClock / h.bitRate == 0 || kRateClock / h.bitRate > 255))
    Broken("the header's bit rate " + std::to_string(h.bitRate) + " kbit/s has no cell time in a v3 file");
  return h;
}

std::vector<TrackEntry> ParseTracks(const ImageSource& file, const Header& h) {
  const std::vector<uint8_t> table = file.Read(h.trackList, size_t(h.cylinders) * 4);
  std::vector<TrackEntry> tracks(static_cast<size_t>(h.cylinders));
  for (int c = 0; c < h.cylinders; ++c) {
    TrackEntry& t = tracks[static_cast<size_t>(c)];
    t.offset = uint64_t{Le16(table, size_t(c) * 4)} * kBlock;
    t.length = Le16(table, size_t(c) * 4 + 2);
    if (t.length == 0 || t.length % 2 != 0)
      Broken(CylinderName(c) + " has the impossible length of " + std::to_string(t.length) + " bytes");
    if (t.offset < kBlock || (t.offset <= h.trackList && h.trackList < t.offset + t.length))
      Broken(CylinderName(c) + " at offset " + std::to_string(t.offset) + " lies over the header or the track table");
    if (t.End(h.sides) > file.size())
      Broken(CylinderName(c) + " at offset " + std::to_string(t.offset) + " (" + std::to_string(t.length) +
             " bytes) runs past the end of the file");
  }
  return tracks;
}

// Where byte `k` of one side lies among its cylinder's bytes.
size_t SideByteAt(int side, size_t k) { return k / kHalf * kBlock + size_t(side) * kHalf + k % kHalf; }

// One side's cells at the header's rate, first cell in the top bit.
struct SideCells {
  std::vector<uint8_t> cells;
  size_t count = 0;
};

// Appends cells that last `time` units each, resampled to cells of `base`
// units where the two differ.
class CellSink {
 public:
  explicit CellSink(size_t base, size_t reserve) : base_(base) { out_.cells.reserve(reserve); }
  void Byte(uint8_t cells, int count, size_t time) {
    if (time == base_ && count == 8 && out_.count % 8 == 0) {
      out_.cells.push_back(cells);
      out_.count += 8;
      clock_ += 8 * time;
      return;
    }
    for (int k = 7; k > 7 - count; --k) {
      if ((cells >> k) & 1) Set(clock_ / base_);
      clock_ += time;
    }
    Grow(clock_ / base_);
  }
  SideCells Done() { return std::move(out_); }

 private:
  void Grow(size_t count) {
    out_.count = std::max(out_.count, count);
    out_.cells.resize((out_.count + 7) / 8, 0);
  }
  void Set(size_t i) {
    Grow(i + 1);
    out_.cells[i >> 3] |= static_cast<uint8_t>(0x80u >> (i & 7));
  }
  size_t base_, clock_ = 0;
  SideCells out_;
};

// One side's cells, from its cylinder's bytes (from the cylinder's offset on).
SideCells ReadSide(std::span<const uint8_t> b, const Header& h, const TrackEntry& t, int c, int side) {
  const size_t n = t.SideBytes();
  if (!h.v3) {
    SideCells s;
    s.cells.resize(n);
    for (size_t k = 0; k < n; k += kHalf) {
      const uint8_t* from = b.data() + SideByteAt(side, k);
      const size_t run = std::min(kHalf, n - k);
      for (size_t i = 0; i < run; ++i) s.cells[k + i] = kReversed[from[i]];
    }
    s.count = n * 8;
    return s;
  }
  const size_t base = kRateClock / h.bitRate;
  size_t time = base;
  CellSink sink(base, n);
  uint32_t noise = 0x2545F491u + static_cast<uint32_t>(c * 2 + side);  // weak bits: the same at every read
  auto at = [&](size_t k) { return kReversed[b[SideByteAt(side, k)]]; };
  auto need = [&](size_t k, size_t more, const char* op) {
    if (k + more >= n) Broken(TrackName(c, side) + " ends inside its " + op + " opcode");
  };
  for (size_t k = 0; k < n; ++k) {
    const uint8_t v = at(k);
    if ((v & kOpcodeMask) != kOpcodeMask) {
      sink.Byte(v, 8, time);
      continue;
    }
    switch (v) {
      case kNop:
      case kSetIndex:
        break;
      case kSetBitRate:
        need(k, 1, "bit-rate");
        time = at(++k);
        if (time == 0) Broken(TrackName(c, side) + " sets a bit rate of 0");
        break;
      case kSkipBits: {
        need(k, 2, "skip-bits");
        const int skip = at(k + 1) & 7;
        sink.Byte(static_cast<uint8_t>(at(k + 2) << skip), 8 - skip, time);
        k += 2;
        break;
      }
      case kRandom:
        noise = noise * 1103515245u + 12345u;
        sink.Byte(static_cast<uint8_t>(noise >> 16) & 0x54, 8, time);
        break;
      default:
        Broken(TrackName(c, side) + " holds the unknown opcode " + std::to_string(v));
    }
  }
  return sink.Done();
}

// One side's new cells into its cylinder's bytes, `sideBytes` of them, a
// side shorter than that filled out with v3's no-operation.
void WriteSide(std::span<uint8_t> b, size_t sideBytes, int side, std::span<const uint8_t> cells) {
  for (size_t k = 0; k < sideBytes; ++k) b[SideByteAt(side, k)] = kReversed[k < cells.size() ? cells[k] : kNop];
}

// A track's sectors as the controller lays them down again.
std::vector<uint8_t> TrackCells(const ImageTrack* track, int c, int h, size_t cellCount) {
  Density density = TrackDensity(c, h);
  std::vector<cells::SectorToWrite> sectors;
  if (track) {
    if (!track->sectors.empty()) density = track->sectors[0].density;
    for (const ImageSector& s : track->sectors) {
      if (s.density != density)
        Broken(TrackName(c, h) + " mixes FM and MFM sectors, which this program does not lay down on one track");
      cells::SectorToWrite w;
      w.c = s.c;
      w.h = s.h;
      w.r = s.r;
      w.n = s.n;
      w.deleted = s.deleted || s.status == status::kOkDeletedMark;
      w.dataField = s.status != status::kNoAddressMark || s.written;
      w.crcError = s.status == status::kDataCrc;
      w.data = s.data;
      sectors.push_back(w);
    }
  }
  std::vector<uint8_t> out = cells::WriteTrack(density, sectors, cellCount);
  if (out.empty()) Broken(TrackName(c, h) + ": its sectors do not fit on one turn of the disk");
  return out;
}

void SetEntry(std::span<uint8_t> table, int c, const TrackEntry& t) {
  if (t.offset / kBlock > 0xFFFF || t.length > 0xFFFF) Broken("the tracks no longer fit an HFE file's track table");
  SetLe16(table, size_t(c) * 4, static_cast<unsigned>(t.offset / kBlock));
  SetLe16(table, size_t(c) * 4 + 2, static_cast<unsigned>(t.length));
}

// A new file from the tracks alone.
std::vector<uint8_t> Fresh(DiskImage& image) {
  image.LoadAll();
  int cylinders = kCylinders;
  for (const auto& t : image.tracks) {
    if (t.head < 0 || t.head > 1 || t.cylinder < 0 || t.cylinder > 254)  // the header counts cylinders in a byte
      Broken(TrackName(t.cylinder, t.head) + " has no place in an HFE image");
    if (!t.sectors.empty()) cylinders = std::max(cylinders, t.cylinder + 1);
  }
  const TrackEntry shape{0, kSideBytes * 2};
  const size_t firstTrack = (1 + (size_t(cylinders) * 4 + kBlock - 1) / kBlock) * kBlock;
  std::vector<uint8_t> out(firstTrack + size_t(cylinders) * shape.Blocks() * kBlock, 0);
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(firstTrack), 0xFF);
  std::memcpy(out.data(), kSignatureV1, kSignatureLength);
  out[kRevisionAt] = 0;
  out[kTracksAt] = static_cast<uint8_t>(cylinders);
  out[kSidesAt] = kHeads;
  out[kEncodingAt] = kIsoIbmMfm;
  SetLe16(out, kBitRateAt, kBitRate);
  SetLe16(out, kRpmAt, kRpm);
  out[kInterfaceAt] = kGenericShugart;
  out[kInterfaceAt + 1] = 0x00;  // unused
  SetLe16(out, kTrackListAt, 1);
  out[kWriteAllowedAt] = image.writeProtected ? kWriteProtected : kWriteAllowed;
  out[kSingleStepAt] = 0xFF;
  out[kTrack0s0AltAt] = kUseAltEncoding;
  out[kTrack0s0EncodingAt] = kIsoIbmFm;
  out[kTrack0s1AltAt] = kDefault;
  out[kTrack0s1EncodingAt] = kDefault;
  for (int c = 0; c < cylinders; ++c) {
    const TrackEntry t{firstTrack + size_t(c) * shape.Blocks() * kBlock, shape.length};
    SetEntry(std::span(out).subspan(kBlock), c, t);
    for (int h = 0; h < kHeads; ++h)
      WriteSide(std::span(out).subspan(t.offset), t.SideBytes(), h,
                TrackCells(FindTrack(image, c, h), c, h, kCellsPerRotation));
  }
  return out;
}

TrackEntry EntryOf(const ImageTrack& t) { return {t.offset, static_cast<size_t>(t.end - t.offset)}; }

// Reads the track's sectors; whether it holds any address mark at all.
bool ReadInto(const DiskImage& image, ImageTrack& track) {
  const Header h = ParseHeader(*image.file);
  const TrackEntry e = EntryOf(track);
  const std::vector<uint8_t> bytes = image.file->Read(e.offset, static_cast<size_t>(e.End(h.sides) - e.offset));
  const SideCells side = ReadSide(bytes, h, e, track.cylinder, track.head);
  cells::TrackRead read = cells::ReadTrack(side.cells, side.count);
  std::span<uint8_t> room = track.Hold(std::move(read.data));
  track.sectors.reserve(read.sectors.size());
  for (const cells::SectorFound& f : read.sectors) {
    ImageSector s;
    s.c = f.c;
    s.h = f.h;
    s.r = f.r;
    s.n = f.n;
    s.density = f.density;
    s.status = f.status;
    s.deleted = f.deleted;
    s.data = room.subspan(f.dataAt, f.dataSize);
    track.sectors.push_back(s);
  }
  return read.anyMark;
}

}  // namespace

Claim ClaimHfe(const ImageSource& file) {
  return Signed(file.Head(), kSignatureV1) || Signed(file.Head(), kSignatureV3) ? Claim::Signature : Claim::None;
}

int HfeDisks(const ImageSource& file) {
  ParseTracks(file, ParseHeader(file));
  return 1;
}

DiskImage OpenHfe(std::shared_ptr<const ImageSource> file, int disk) {
  const Header h = ParseHeader(*file);
  const std::vector<TrackEntry> entries = ParseTracks(*file, h);
  if (disk != 1) Broken("an HFE image holds one disk");
  DiskImage image;
  image.tracks.reserve(entries.size() * size_t(h.sides));
  for (int c = 0; c < h.cylinders; ++c)
    for (int side = 0; side < h.sides; ++side) {
      ImageTrack& t = image.tracks.emplace_back(c, side);
      t.loaded = false;
      t.offset = entries[size_t(c)].offset;
      t.end = t.offset + entries[size_t(c)].length;
    }
  image.protectByte = file->Head()[kWriteAllowedAt];
  image.writeProtected = image.protectByte == kWriteProtected;
  image.file = std::move(file);
  image.format = ImageFormat::Hfe;
  image.diskSize = image.file->size();
  return image;
}

// A file whose tracks hold no FM or MFM at all is no floppy's: where the
// first track read has no mark, the others are looked at.
void LoadHfe(const DiskImage& image, ImageTrack& track) {
  if (ReadInto(image, track)) return;
  for (const ImageTrack& t : image.tracks)
    if (t.loaded) return;
  for (const ImageTrack& t : image.tracks) {
    if (&t == &track) continue;
    ImageTrack probe(t.cylinder, t.head);
    probe.offset = t.offset;
    probe.end = t.end;
    if (ReadInto(image, probe)) return;
  }
  Broken("no track holds an FM or MFM address mark");
}

// Each track with a written sector is laid down again in the cells its side
// had, at the header's rate, into its own bytes; where a v3 track played at
// another rate needs more or fewer bytes than it had, the tracks are laid out
// again one after another, every other cylinder's bytes copied as they are.
NewFile EncodeHfe(DiskImage& image) {
  NewFile out;
  if (image.format != ImageFormat::Hfe || !image.file) {
    out.Add(Fresh(image));
    return out;
  }
  const ImageSource& old = *image.file;
  const Header h = ParseHeader(old);
  const std::vector<TrackEntry> entries = ParseTracks(old, h);
  struct Changed {
    int c;
    std::vector<uint8_t> bytes;             // the cylinder's old bytes
    std::vector<std::vector<uint8_t>> cells;  // per side: new cells, or none
  };
  std::vector<Changed> changed;
  bool sameLengths = true;
  for (int c = 0; c < h.cylinders; ++c) {
    const TrackEntry& e = entries[size_t(c)];
    Changed ch{c, {}, std::vector<std::vector<uint8_t>>(size_t(h.sides))};
    for (int side = 0; side < h.sides; ++side) {
      const ImageTrack* t = FindTrack(image, c, side);
      if (!t || !t->Written()) continue;
      if (ch.bytes.empty()) ch.bytes = old.Read(e.offset, static_cast<size_t>(e.End(h.sides) - e.offset));
      const SideCells was = ReadSide(ch.bytes, h, e, c, side);
      ch.cells[size_t(side)] = TrackCells(t, c, side, was.count);
      sameLengths &= ch.cells[size_t(side)].size() == e.SideBytes();
    }
    if (!ch.bytes.empty()) changed.push_back(std::move(ch));
  }
  std::sort(changed.begin(), changed.end(),
            [&](const Changed& a, const Changed& b) { return entries[size_t(a.c)].offset < entries[size_t(b.c)].offset; });
  uint64_t at = 0;
  for (const Changed& ch : changed) sameLengths &= entries[size_t(ch.c)].offset >= at, at = entries[size_t(ch.c)].End(h.sides);
  // The write-protect byte, where the image's mark has changed.
  const uint8_t allowed = image.writeProtected ? kWriteProtected : kWriteAllowed;
  const bool markChanged = (old.Head()[kWriteAllowedAt] == kWriteProtected) != image.writeProtected;
  if (sameLengths) {
    at = 0;
    if (markChanged) {
      out.Copy(0, kWriteAllowedAt);
      out.Add({allowed});
      at = kWriteAllowedAt + 1;
    }
    for (Changed& ch : changed) {
      const TrackEntry& e = entries[size_t(ch.c)];
      out.Copy(at, e.offset - at);
      for (int side = 0; side < h.sides; ++side)
        if (!ch.cells[size_t(side)].empty()) WriteSide(ch.bytes, e.SideBytes(), side, ch.cells[size_t(side)]);
      at = e.End(h.sides);
      out.Add(std::move(ch.bytes));
    }
    out.Copy(at, old.size() - at);
    return out;
  }
  // Laid out again: the header and table, then each cylinder on whole blocks.
  const uint64_t firstTrack = (h.trackList + (uint64_t(h.cylinders) * 4 + kBlock - 1) / kBlock * kBlock);
  std::vector<uint8_t> head = old.Read(0, static_cast<size_t>(firstTrack));
  if (markChanged) head[kWriteAllowedAt] = allowed;
  std::span<uint8_t> table = std::span(head).subspan(static_cast<size_t>(h.trackList));
  std::vector<NewFile::Piece> tracks;
  uint64_t next = firstTrack;
  for (int c = 0; c < h.cylinders; ++c) {
    const TrackEntry& e = entries[size_t(c)];
    auto ch = std::find_if(changed.begin(), changed.end(), [&](const Changed& x) { return x.c == c; });
    NewFile::Piece piece;
    TrackEntry moved{next, e.length};
    if (ch == changed.end()) {
      piece.from = e.offset;
      piece.size = e.End(h.sides) - e.offset;
    } else {
      size_t sideBytes = 0;
      for (int side = 0; side < h.sides; ++side)
        sideBytes = std::max(sideBytes, ch->cells[size_t(side)].empty() ? e.SideBytes() : ch->cells[size_t(side)].size());
      moved.length = sideBytes * 2;
      piece.bytes.assign(moved.Blocks() * kBlock, 0);
      for (int side = 0; side < h.sides; ++side) {
        std::vector<uint8_t> cells = ch->cells[size_t(side)];
        if (cells.empty())
          for (size_t k = 0; k < e.SideBytes(); ++k) cells.push_back(kReversed[ch->bytes[SideByteAt(side, k)]]);
        WriteSide(piece.bytes, sideBytes, side, cells);
      }
      piece.size = piece.bytes.size();
    }
    SetEntry(table, c, moved);
    next += (piece.size + kBlock - 1) / kBlock * kBlock;
    tracks.push_back(std::move(piece));
  }
  out.Add(std::move(head));
  for (NewFile::Piece& p : tracks) {
    const uint64_t size = p.size;
    if (p.bytes.empty()) out.Copy(p.from, p.size);
    else out.Add(std::move(p.bytes));
    if (size % kBlock) out.Add(std::vector<uint8_t>(kBlock - size % kBlock, 0));
  }
  return out;
}

}  // namespace rovak
