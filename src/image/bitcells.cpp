#include "image/bitcells.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "floppy/sector_device.h"

namespace rovak::cells {

namespace {

constexpr std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    t[static_cast<size_t>(i)] = crc;
  }
  return t;
}();

// The marks. MFM's syncs are A1 (ID and data fields) and C2 (the index mark)
// with one clock left out; FM's marks are data bytes with their own clocks.
constexpr uint8_t kSyncA1 = 0xA1, kSyncC2 = 0xC2;
constexpr uint16_t kA1MissingClock = 0x0020, kC2MissingClock = 0x0080;
constexpr uint8_t kIndexMark = 0xFC, kIdMark = 0xFE, kDataMark = 0xFB, kDeletedMark = 0xF8;
constexpr uint8_t kFmIndexClock = 0xD7, kFmMarkClock = 0xC7, kFmClock = 0xFF;
constexpr uint64_t kMfmSyncs = 0x448944894489;  // three A1s with their missing clocks
constexpr int kMfmSyncBytes = 3;

// The IBM track layout, per density, in bytes.
struct Layout {
  uint8_t gapByte;
  int gap4a, sync, gap1, gap2, gap3, cellsPerByte, markBytes;
};
constexpr Layout kMfm{0x4E, 80, 12, 50, 22, 54, 16, kMfmSyncBytes + 1};
constexpr Layout kFm{0xFF, 40, 6, 26, 11, 27, 32, 1};  // FM cells doubled: 32 a byte
const Layout& LayoutOf(Density d) { return d == Density::FM ? kFm : kMfm; }

constexpr int kIdBytes = 4, kCrcBytes = 2;
constexpr int kMaxLengthCode = 6;  // 8192 bytes

// A byte's MFM cells, by the previous data bit and the byte; an FM byte's
// with every clock present, each cell taken twice.
constexpr std::array<uint16_t, 512> kMfmCells = [] {
  std::array<uint16_t, 512> t{};
  for (unsigned previous = 0; previous < 2; ++previous)
    for (unsigned data = 0; data < 256; ++data) {
      unsigned v = 0, p = previous;
      for (int b = 7; b >= 0; --b) {
        const unsigned d = (data >> b) & 1u;
        v = v << 2 | (!(p | d)) << 1 | d;
        p = d;
      }
      t[previous << 8 | data] = static_cast<uint16_t>(v);
    }
  return t;
}();
constexpr uint32_t FmDoubledCells(uint8_t data, uint8_t clock) {
  uint32_t v = 0;
  for (int b = 7; b >= 0; --b) v = v << 4 | ((clock >> b) & 1u) << 3 | ((data >> b) & 1u) << 1;
  return v;
}
constexpr std::array<uint32_t, 256> kFmCells = [] {
  std::array<uint32_t, 256> t{};
  for (unsigned d = 0; d < 256; ++d) t[d] = FmDoubledCells(static_cast<uint8_t>(d), 0xFF);
  return t;
}();

// The cells of a track, written from its first.
class Writer {
 public:
  Writer(Density d, size_t cellCount) : fm_(d == Density::FM), count_(cellCount) { cells_.reserve((cellCount + 7) / 8); }

  void Byte(uint8_t data, uint8_t fmClock = kFmClock, uint16_t mfmDrop = 0) {
    if (fm_) {
      Put(fmClock == kFmClock ? kFmCells[data] : FmDoubledCells(data, fmClock), 32);
    } else {
      Put(kMfmCells[previous_ << 8 | data] & ~uint32_t{mfmDrop}, 16);
      previous_ = data & 1u;
    }
  }
  void Bytes(uint8_t data, int count) {
    for (int i = 0; i < count; ++i) Byte(data);
  }
  // The mark of an ID or data field, after its syncs.
  void Mark(uint8_t mark) {
    if (fm_) return Byte(mark, kFmMarkClock);
    for (int i = 0; i < kMfmSyncBytes; ++i) Byte(kSyncA1, 0, kA1MissingClock);
    Byte(mark);
  }
  void IndexMark() {
    if (fm_) return Byte(kIndexMark, kFmIndexClock);
    for (int i = 0; i < kMfmSyncBytes; ++i) Byte(kSyncC2, 0, kC2MissingClock);
    Byte(kIndexMark);
  }
  // The rest of the track filled with gap bytes, a last byte cut short.
  std::vector<uint8_t> Finish(uint8_t gapByte) {
    while (written_ < count_) Byte(gapByte);
    if (pending_ > 0) cells_.push_back(static_cast<uint8_t>(acc_ << (8 - pending_)));
    cells_.resize((count_ + 7) / 8);
    if (count_ % 8) cells_.back() &= static_cast<uint8_t>(0xFF00u >> (count_ % 8));
    return std::move(cells_);
  }

 private:
  // `n` cells (at most 32), the first on top; none past the track's end.
  void Put(uint32_t v, int n) {
    if (written_ >= count_) return;
    written_ += static_cast<size_t>(n);
    acc_ = acc_ << n | v;
    pending_ += n;
    while (pending_ >= 8) {
      pending_ -= 8;
      cells_.push_back(static_cast<uint8_t>(acc_ >> pending_));
    }
  }
  bool fm_;
  unsigned previous_ = 0;  // MFM's last data bit, for the next clock
  std::vector<uint8_t> cells_;
  size_t count_, written_ = 0;
  uint64_t acc_ = 0;
  int pending_ = 0;
};

// The cells of a track, read anywhere: a field that runs past the end of the
// track goes on at its start, as the disk turns.
class Reader {
 public:
  Reader(std::span<const uint8_t> cells, size_t count) : cells_(cells), count_(count) {}
  uint32_t Cell(size_t i) const {
    if (i >= count_) i %= count_;
    return (cells_[i >> 3] >> (7 - (i & 7))) & 1u;
  }
  // `n` cells (at most 32) from `at`, the first in the top bit.
  uint32_t Take(size_t at, int n) const {
    if ((at >> 3) + 8 <= cells_.size() && at + static_cast<size_t>(n) <= count_) {
      uint64_t v;
      std::memcpy(&v, cells_.data() + (at >> 3), 8);
      v = __builtin_bswap64(v);  // the first cell on top
      return static_cast<uint32_t>((v >> (64 - (at & 7) - static_cast<size_t>(n))) & ((uint64_t{1} << n) - 1));
    }
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 1 | Cell(at + static_cast<size_t>(k));
    return v;
  }
  size_t count() const { return count_; }

 private:
  std::span<const uint8_t> cells_;
  size_t count_;
};

// The data bits of one byte's cells: MFM's every second cell, doubled FM's
// every fourth (a cell either side of it taken too, for a transition read a
// little early or late), native FM's every second.
enum class Kind : uint8_t { Mfm, Fm, FmDoubled };
int CellsPerByte(Kind k) { return k == Kind::FmDoubled ? 32 : 16; }

constexpr std::array<uint8_t, 256> kOddCells = [] {
  std::array<uint8_t, 256> t{};
  for (int x = 0; x < 256; ++x)
    t[static_cast<size_t>(x)] = static_cast<uint8_t>((x >> 3 & 8) | (x >> 2 & 4) | (x >> 1 & 2) | (x & 1));
  return t;
}();

uint8_t DataOf(Kind k, uint32_t v) {
  if (k != Kind::FmDoubled) return static_cast<uint8_t>(kOddCells[v >> 8 & 0xFF] << 4 | kOddCells[v & 0xFF]);
  uint8_t d = 0;
  for (int b = 7; b >= 0; --b) d = static_cast<uint8_t>(d << 1 | ((v >> (b * 4)) & 0x3u ? 1 : 0));
  return d;
}

uint8_t ReadByte(const Reader& r, Kind k, size_t at) { return DataOf(k, r.Take(at, CellsPerByte(k))); }

// Each cell followed by an empty one: an FM pattern at MFM's cell rate.
constexpr uint32_t Doubled(uint16_t v) {
  uint32_t d = 0;
  for (int b = 15; b >= 0; --b) d = d << 2 | ((v >> b) & 1u) << 1;
  return d;
}
// FM marks as cells: the data byte and its clock interleaved, clock first.
constexpr uint16_t FmCells(uint8_t data, uint8_t clock) {
  uint16_t v = 0;
  for (int b = 7; b >= 0; --b) v = static_cast<uint16_t>(v << 2 | ((clock >> b) & 1) << 1 | ((data >> b) & 1));
  return v;
}
constexpr uint16_t kFmId = FmCells(kIdMark, kFmMarkClock), kFmData = FmCells(kDataMark, kFmMarkClock),
                   kFmDeleted = FmCells(kDeletedMark, kFmMarkClock);

struct Mark {
  Kind kind;
  uint8_t mark;
};

constexpr uint8_t kFmMarks[] = {kIdMark, kDataMark, kDeletedMark};
constexpr uint16_t kFmMarkCells[] = {kFmId, kFmData, kFmDeleted};
constexpr uint32_t kFmMarkDoubled[] = {Doubled(kFmId), Doubled(kFmData), Doubled(kFmDeleted)};

// The last 16 cells of every mark, as one bit each of all 65536 patterns:
// most cells are passed by on this alone.
constexpr std::array<uint8_t, 8192> kMarkEnds = [] {
  std::array<uint8_t, 8192> t{};
  auto set = [&](uint16_t v) { t[v >> 3] |= static_cast<uint8_t>(1u << (v & 7)); };
  set(kMfmSyncs & 0xFFFF);
  for (int k = 0; k < 3; ++k) {
    set(kFmMarkCells[k]);
    set(static_cast<uint16_t>(kFmMarkDoubled[k]));
  }
  return t;
}();
bool MayEndMark(uint16_t low) { return kMarkEnds[low >> 3] >> (low & 7) & 1; }

// By a byte and the one before it: at which of the byte's cells (bit j for
// the cell j from its last) a mark's last 8 cells may end. A byte of a track
// is looked at once, and few are looked at further.
const std::array<uint8_t, 65536>& MarkEndsInByte() {
  static const std::array<uint8_t, 65536> table = [] {
    std::array<bool, 256> low{};
    for (unsigned v = 0; v < 65536; ++v)
      if (MayEndMark(static_cast<uint16_t>(v))) low[v & 0xFF] = true;
    std::array<uint8_t, 65536> t{};
    for (unsigned pair = 0; pair < 65536; ++pair)
      for (unsigned j = 0; j < 8; ++j)
        if (low[(pair >> j) & 0xFF]) t[pair] |= static_cast<uint8_t>(1u << j);
    return t;
  }();
  return table;
}

// The mark whose last cell is the window's last, if any.
bool MarkAt(uint64_t window, const Reader& r, size_t next, Mark& found) {
  if ((window & 0xFFFFFFFFFFFF) == kMfmSyncs) {
    found = {Kind::Mfm, ReadByte(r, Kind::Mfm, next)};
    return true;
  }
  const uint32_t low32 = static_cast<uint32_t>(window);
  for (int k = 0; k < 3; ++k) {
    if (low32 == kFmMarkDoubled[k]) {
      found = {Kind::FmDoubled, kFmMarks[k]};
      return true;
    }
    if ((low32 & 0xFFFF) == kFmMarkCells[k]) {
      found = {Kind::Fm, kFmMarks[k]};
      return true;
    }
  }
  return false;
}

// The CRC of a field from its mark on: MFM's counts its three syncs.
uint16_t FieldCrc(Kind k, uint8_t mark) {
  static constexpr uint8_t kSyncs[] = {kSyncA1, kSyncA1, kSyncA1};
  uint16_t crc = k == Kind::Mfm ? Crc16(kSyncs) : 0xFFFF;
  const uint8_t m[] = {mark};
  return Crc16(m, crc);
}

}  // namespace

uint16_t Crc16(std::span<const uint8_t> bytes, uint16_t crc) {
  for (uint8_t b : bytes) crc = static_cast<uint16_t>(crc << 8 ^ kCrcTable[(crc >> 8 ^ b) & 0xFF]);
  return crc;
}

std::vector<uint8_t> WriteTrack(Density density, std::span<const SectorToWrite> sectors, size_t cellCount) {
  const Layout& l = LayoutOf(density);
  // Bytes: the index's part, then each sector's with gap 3 left out.
  const size_t room = cellCount / static_cast<size_t>(l.cellsPerByte);
  size_t fixed = static_cast<size_t>(l.gap4a + l.sync + l.markBytes + l.gap1);
  for (const auto& s : sectors) {
    fixed += static_cast<size_t>(l.sync + l.markBytes + kIdBytes + kCrcBytes + l.gap2);
    if (s.dataField) fixed += static_cast<size_t>(l.sync + l.markBytes + kCrcBytes) + s.data.size();
  }
  if (fixed > room) return {};
  const size_t gap3 = sectors.empty() ? 0 : std::min<size_t>(static_cast<size_t>(l.gap3), (room - fixed) / sectors.size());

  Writer w(density, cellCount);
  w.Bytes(l.gapByte, l.gap4a);
  w.Bytes(0x00, l.sync);
  w.IndexMark();
  w.Bytes(l.gapByte, l.gap1);
  const bool fm = density == Density::FM;
  const Kind kind = fm ? Kind::FmDoubled : Kind::Mfm;
  auto crcBytes = [&](uint16_t crc) {
    w.Byte(static_cast<uint8_t>(crc >> 8));
    w.Byte(static_cast<uint8_t>(crc));
  };
  for (const auto& s : sectors) {
    w.Bytes(0x00, l.sync);
    w.Mark(kIdMark);
    const uint8_t id[] = {s.c, s.h, s.r, s.n};
    for (uint8_t b : id) w.Byte(b);
    crcBytes(Crc16(id, FieldCrc(kind, kIdMark)));
    w.Bytes(l.gapByte, l.gap2);
    if (s.dataField) {
      const uint8_t mark = s.deleted ? kDeletedMark : kDataMark;
      w.Bytes(0x00, l.sync);
      w.Mark(mark);
      for (uint8_t b : s.data) w.Byte(b);
      const uint16_t crc = Crc16(s.data, FieldCrc(kind, mark));
      crcBytes(s.crcError ? static_cast<uint16_t>(~crc) : crc);
    }
    w.Bytes(l.gapByte, static_cast<int>(gap3));
  }
  return w.Finish(l.gapByte);
}

namespace {

// The fields of one track as its marks come by: an ID field waits for its
// data field for its gap 2 and sync, with room to spare.
class Fields {
 public:
  explicit Fields(const Reader& r, TrackRead& out) : r_(r), out_(out) {}

  // The field whose mark `m` ends at cell `i`; where the field ends, or 0 for
  // a mark that begins none.
  size_t Read(const Mark& m, size_t i) {
    const size_t step = static_cast<size_t>(CellsPerByte(m.kind));
    size_t at = i + 1 + (m.kind == Kind::Mfm ? step : 0);  // behind the mark byte
    uint16_t crc = FieldCrc(m.kind, m.mark);
    auto next = [&] {
      const uint8_t b = ReadByte(r_, m.kind, at);
      at += step;
      return b;
    };
    auto recorded = [&] {
      const uint8_t hi = next();
      return static_cast<uint16_t>(hi << 8 | next());
    };
    const Density density = m.kind == Kind::Mfm ? Density::MFM : Density::FM;
    if (m.mark == kIdMark) {
      Close();
      uint8_t id[kIdBytes];
      for (uint8_t& b : id) b = next();
      if (recorded() != Crc16(id, crc)) return at;  // an ID that does not read names no sector
      id_ = {id[0], id[1], id[2], id[3], density, false, 0, 0, 0};
      idEnd_ = at;
      pending_ = true;
      // No mark lies in gap 2 and the data field's sync: the scan goes on behind most of them.
      return at + static_cast<size_t>(LayoutOf(density).gap2) * step;
    }
    if (!pending_ || id_.density != density || i - idEnd_ > kDataWithin * step) return 0;
    pending_ = false;
    SectorFound s = id_;
    if (s.n > kMaxLengthCode) {
      s.status = status::kNoAddressMark;
      out_.sectors.push_back(s);
      return at;
    }
    s.deleted = m.mark == kDeletedMark;
    s.dataSize = size_t{128} << s.n;
    s.dataAt = out_.data.size();
    out_.data.resize(s.dataAt + s.dataSize);
    for (size_t k = 0; k < s.dataSize; ++k) out_.data[s.dataAt + k] = next();
    crc = Crc16({out_.data.data() + s.dataAt, s.dataSize}, crc);
    if (recorded() != crc) s.status = status::kDataCrc;
    out_.sectors.push_back(s);
    return at + kGap3Least * step;  // nor in the least gap 3 a controller leaves
  }
  // An ID still waiting has no data field after it.
  void Close() {
    if (!pending_) return;
    id_.status = status::kNoAddressMark;
    out_.sectors.push_back(id_);
    pending_ = false;
  }

 private:
  static constexpr size_t kDataWithin = 60;  // bytes
  static constexpr size_t kGap3Least = 8;
  const Reader& r_;
  TrackRead& out_;
  SectorFound id_{};
  size_t idEnd_ = 0;
  bool pending_ = false;
};

}  // namespace

TrackRead ReadTrack(std::span<const uint8_t> cells, size_t cellCount) {
  TrackRead out;
  cellCount = std::min(cellCount, cells.size() * 8);
  if (cellCount == 0) return out;
  const Reader r(cells, cellCount);
  Fields fields(r, out);
  // The cells a byte at a time, each of its eight ends of a mark looked at.
  uint64_t window = 0;
  const size_t bytes = (cellCount + 7) / 8;
  const std::array<uint8_t, 65536>& ends = MarkEndsInByte();
  for (size_t byte = 0; byte < bytes; ++byte) {
    window = window << 8 | cells[byte];
    const uint8_t may = ends[window & 0xFFFF];
    if (!may) continue;
    for (int j = 7; j >= 0; --j) {
      if (!(may >> j & 1)) continue;
      const uint64_t w = window >> j;
      if (!MayEndMark(static_cast<uint16_t>(w))) continue;
      const size_t i = byte * 8 + 7 - static_cast<size_t>(j);  // the mark's last cell
      if (i >= cellCount) break;
      Mark m{};
      if (!MarkAt(w, r, i + 1, m)) continue;
      out.anyMark = true;
      const size_t end = fields.Read(m, i);
      if (end == 0) continue;
      if (end >= cellCount) byte = bytes;  // the field ran on past the index
      else byte = end / 8 - 1;  // on from the field's end
      window = 0;
      break;
    }
  }
  fields.Close();
  return out;
}

}  // namespace rovak::cells
