// HFE images: tracks as bit cells, read as a controller reads them and laid
// down as one writes them; v3's opcodes; a write that changes only its track;
// and a file that another tool made from this disk.
#include <cstdio>

#include <gtest/gtest.h>

#include "image/bitcells.h"
#include "image/codecs.h"
#include "image/image_builder.h"
#include "image/image_device.h"
#include "image/image_file.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using Bytes = std::vector<uint8_t>;
using cells::SectorToWrite;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

constexpr size_t kCells = 166666;  // one turn at 360 rpm, a cell a microsecond

TEST(BitCells, CrcIsCcittFromAllOnes) {
  const std::string check = "123456789";
  EXPECT_EQ(cells::Crc16({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x29B1);
  // MFM's ID field with its three syncs: the CRC of a well-known ID.
  const uint8_t id[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2};
  EXPECT_EQ(cells::Crc16(id), 0xCA6F);
}

// The cells of a track cut at `shift` cells, so that no byte begins where the writer began one.
Bytes Shifted(const Bytes& cells, size_t shift) {
  Bytes out(cells.size());
  for (size_t i = 0; i + shift < cells.size() * 8; ++i)
    if (cells[(i + shift) / 8] >> (7 - (i + shift) % 8) & 1) out[i / 8] |= static_cast<uint8_t>(0x80 >> i % 8);
  return out;
}

TEST(BitCells, ATrackReadsBackAsItWasLaidDownInEitherDensityAtAnyCell) {
  const Bytes a = Pattern(256, 1), b = Pattern(256, 2), small = Pattern(128, 3);
  struct Case {
    Density density;
    std::vector<SectorToWrite> sectors;
  } cases[] = {
      {Density::MFM,
       {{0, 1, 1, 1, false, true, false, a},
        {0, 1, 3, 1, true, true, false, b},   // a deleted data mark
        {0, 1, 2, 1, false, true, true, a},   // recorded with a CRC error
        {0, 1, 9, 1, false, false, false, {}},  // an ID with no data field
        {7, 0, 4, 1, false, true, false, b}}},  // an ID that is not the track's
      {Density::FM, {{0, 0, 1, 0, false, true, false, small}, {0, 0, 2, 0, true, true, true, small}}},
  };
  for (const Case& c : cases)
    for (size_t shift : {0, 3, 7}) {
      SCOPED_TRACE(::testing::Message() << (c.density == Density::FM ? "FM" : "MFM") << " shifted " << shift);
      const Bytes track = Shifted(cells::WriteTrack(c.density, c.sectors, kCells), shift);
      const cells::TrackRead read = cells::ReadTrack(track, kCells - shift);
      ASSERT_EQ(read.sectors.size(), c.sectors.size());
      for (size_t k = 0; k < c.sectors.size(); ++k) {
        const SectorToWrite& w = c.sectors[k];
        const cells::SectorFound& f = read.sectors[k];
        EXPECT_EQ(std::tie(f.c, f.h, f.r, f.n), std::tie(w.c, w.h, w.r, w.n));
        EXPECT_EQ(f.density, c.density);
        EXPECT_EQ(f.deleted, w.deleted && w.dataField);
        EXPECT_EQ(f.status, !w.dataField ? status::kNoAddressMark : w.crcError ? status::kDataCrc : status::kOk);
        if (w.dataField) {
          ASSERT_EQ(f.dataSize, w.data.size());
          EXPECT_TRUE(std::equal(w.data.begin(), w.data.end(), read.data.begin() + static_cast<long>(f.dataAt)));
        }
      }
    }
}

TEST(BitCells, DamagedCellsGiveACrcErrorOrNoSector) {
  std::vector<SectorToWrite> sectors;
  const Bytes data = Pattern(256, 5);
  for (uint8_t r = 1; r <= 26; ++r) sectors.push_back({1, 0, r, 1, false, true, false, data});
  const Bytes good = cells::WriteTrack(Density::MFM, sectors, kCells);
  ASSERT_FALSE(good.empty());
  // Where sector 1's ID and data lie: behind gap 4a, sync, index mark, gap 1 (146 bytes) and the ID's sync.
  const size_t id = (146 + 12 + 4 + 1) * 2, dataField = (146 + 12 + 4 + 6 + 22 + 12 + 4 + 100) * 2;
  Bytes badId = good, badData = good;
  badId[id] ^= 0x10;
  badData[dataField] ^= 0x04;
  const cells::TrackRead noId = cells::ReadTrack(badId, kCells);
  ASSERT_EQ(noId.sectors.size(), 25u);
  EXPECT_EQ(noId.sectors[0].r, 2);
  const cells::TrackRead crc = cells::ReadTrack(badData, kCells);
  ASSERT_EQ(crc.sectors.size(), 26u);
  EXPECT_EQ(crc.sectors[0].status, status::kDataCrc);
  EXPECT_EQ(crc.sectors[1].status, status::kOk);
  // Unformatted: no mark at all.
  EXPECT_FALSE(cells::ReadTrack(Bytes(kCells / 8), kCells).anyMark);
  // Gap 3 gives way so that the sectors fit; past that, they do not.
  EXPECT_FALSE(cells::WriteTrack(Density::MFM, sectors, kCells * 5 / 6).empty());
  EXPECT_TRUE(cells::WriteTrack(Density::MFM, sectors, kCells * 3 / 4).empty());
}

// An HFE file's pieces, as the tests look into them.
size_t Le16(const Bytes& b, size_t at) { return b[at] | size_t{b[at + 1]} << 8; }
size_t TrackOffset(const Bytes& f, int c) { return Le16(f, 512 + size_t(c) * 4) * 512; }
size_t SideLength(const Bytes& f, int c) { return Le16(f, 512 + size_t(c) * 4 + 2) / 2; }
size_t SideAt(const Bytes& f, int c, int side, size_t k) {
  return TrackOffset(f, c) + k / 256 * 512 + size_t(side) * 256 + k % 256;
}
uint8_t Reverse(uint8_t v) {
  uint8_t r = 0;
  for (int b = 0; b < 8; ++b) r = static_cast<uint8_t>(r | ((v >> b) & 1) << (7 - b));
  return r;
}
// One side's bytes with the first cell on top, and back.
Bytes Side(const Bytes& f, int c, int side) {
  Bytes out(SideLength(f, c));
  for (size_t k = 0; k < out.size(); ++k) out[k] = Reverse(f[SideAt(f, c, side, k)]);
  return out;
}
void SetSide(Bytes& f, int c, int side, const Bytes& cells) {
  ASSERT_EQ(cells.size(), SideLength(f, c));
  for (size_t k = 0; k < cells.size(); ++k) f[SideAt(f, c, side, k)] = Reverse(cells[k]);
}

const ImageCodec& Hfe() { return CodecOf(ImageFormat::Hfe); }

TEST(Hfe, ANewFileHoldsTheDiskAt360RpmAnd500KbitWithTrackZeroInFm) {
  const Bytes f = FileOf(Hfe(), test::PatternedImage());
  EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "HXCPICFE");
  EXPECT_EQ(f[8], 0);                  // revision
  EXPECT_EQ(f[9], 77);                 // cylinders
  EXPECT_EQ(f[10], 2);                 // sides
  EXPECT_EQ(f[11], 0x00);              // MFM
  EXPECT_EQ(Le16(f, 0x0C), 500u);      // kbit/s
  EXPECT_EQ(Le16(f, 0x0E), 360u);      // rpm
  EXPECT_EQ(f[0x10], 0x07);            // a Shugart interface
  EXPECT_EQ(Le16(f, 0x12), 1u);        // the track table's block
  EXPECT_EQ(f[0x14], 0xFF);            // writable
  EXPECT_EQ(f[0x16], 0x00);            // track 0 side 0 in its own encoding,
  EXPECT_EQ(f[0x17], 0x02);            // FM
  EXPECT_EQ(f[0x18], 0xFF);            // side 1 as the rest
  EXPECT_EQ(SideLength(f, 0), kCells / 8);
  EXPECT_EQ(f.size(), 1024 + 77 * 82 * 512u);
  // Every sector as it was, in its density.
  const DiskImage back = Hfe().decode(f);
  const DiskImage was = test::PatternedImage();
  for (const auto& t : was.tracks) {
    const ImageTrack* u = FindTrack(back, t.cylinder, t.head);
    ASSERT_TRUE(u);
    ASSERT_EQ(u->sectors.size(), t.sectors.size());
    for (size_t k = 0; k < t.sectors.size(); ++k) {
      EXPECT_EQ(u->sectors[k].density, t.sectors[k].density);
      EXPECT_EQ(u->sectors[k].r, t.sectors[k].r);
      EXPECT_TRUE(std::ranges::equal(u->sectors[k].data, t.sectors[k].data));
    }
  }
}

// For `lwdisk protect`: a format's own mark follows the image's writeProtected.
TEST(ImageProtect, EachFormatsMarkFollowsTheImageAndNothingElseChanges) {
  for (const ImageCodec& codec : ImageCodecs()) {
    if (!codec.protectMark) continue;
    SCOPED_TRACE(codec.name);
    DiskImage disk = test::PatternedImage();
    disk.writeProtected = true;
    const Bytes p = FileOf(codec, disk);
    EXPECT_NE(p[codec.protectMark->offset], codec.protectMark->cleared);
    DiskImage image = codec.decode(p);
    EXPECT_TRUE(image.writeProtected);
    // Cleared and set again in a file as it stands: that byte alone changes.
    image.writeProtected = false;
    const Bytes cleared = FileOf(codec, image);
    EXPECT_EQ(cleared[codec.protectMark->offset], codec.protectMark->cleared);
    Bytes back = cleared;
    back[codec.protectMark->offset] = p[codec.protectMark->offset];
    EXPECT_EQ(back, p);
    DiskImage again = codec.decode(cleared);
    EXPECT_FALSE(again.writeProtected);
    again.writeProtected = true;
    EXPECT_EQ(FileOf(codec, again), p);
  }
}

TEST(Hfe, AWriteLaysDownItsTrackAloneAndEveryOtherByteStays) {
  const Bytes before = FileOf(Hfe(), test::PatternedImage());
  ImageDevice device(Hfe().decode(before));
  const Bytes fresh = Pattern(256, 99);
  ASSERT_EQ(device.Write({5, 1, 7}, Density::MFM, fresh), status::kOk);
  const Bytes after = FileOf(Hfe(), device.image());
  ASSERT_EQ(after.size(), before.size());
  std::vector<bool> ours(before.size());
  for (size_t k = 0; k < SideLength(before, 5); ++k) ours[SideAt(before, 5, 1, k)] = true;
  for (size_t i = 0; i < before.size(); ++i) {
    if (!ours[i]) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  ImageDevice again(Hfe().decode(after));
  Bytes read(256);
  EXPECT_EQ(again.Read({5, 1, 7}, Density::MFM, read), status::kOk);
  EXPECT_EQ(read, fresh);
  EXPECT_TRUE(std::ranges::equal(FindTrack(again.image(), 5, 0)->sectors[6].data,
                                 FindTrack(device.image(), 5, 0)->sectors[6].data));
}

// The cells from `bit` on, packed again from the top of a byte.
Bytes CellsFrom(const Bytes& cells, size_t bit) {
  Bytes out((cells.size() * 8 - bit + 7) / 8);
  for (size_t i = bit; i < cells.size() * 8; ++i)
    if (cells[i / 8] >> (7 - i % 8) & 1) out[(i - bit) / 8] |= static_cast<uint8_t>(0x80 >> (i - bit) % 8);
  return out;
}

// A v3 file of the patterned disk whose tracks use each opcode.
constexpr uint8_t kNop = 0xF0, kIndex = 0xF1, kRate = 0xF2, kSkip = 0xF3, kRandom = 0xF4;
constexpr size_t kInData = 500;  // a byte of cells inside sector 1's data on an MFM track

Bytes V3File() {
  Bytes f = FileOf(Hfe(), test::PatternedImage());
  std::copy_n("HXCHFEV3", 8, f.begin());
  const size_t n = SideLength(f, 0);
  // Track 0.0: no-operations inside a sector's data, the gap at the end shorter for them.
  Bytes nops = Side(f, 0, 0);
  nops.insert(nops.begin() + kInData, {kNop, kNop, kIndex});
  nops.resize(n);
  SetSide(f, 0, 0, nops);
  // Track 0.1: its first cells recorded at twice the rate, each twice, then the file's rate again.
  const Bytes mfm01 = Side(f, 0, 1);
  Bytes fast = {kRate, 18};
  for (size_t k = 0; k < kInData; ++k) {
    uint16_t v = 0;
    for (int b = 7; b >= 0; --b) v = static_cast<uint16_t>(v << 2 | (mfm01[k] >> b & 1) << 1);
    fast.insert(fast.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  }
  fast.insert(fast.end(), {kRate, 36});
  fast.insert(fast.end(), mfm01.begin() + kInData, mfm01.end());
  fast.resize(n);
  SetSide(f, 0, 1, fast);
  // Track 1.0: three cells skipped inside a sector's data.
  const Bytes mfm = Side(f, 1, 0);
  Bytes skip(mfm.begin(), mfm.begin() + kInData);
  skip.insert(skip.end(), {kSkip, 3, static_cast<uint8_t>(0xE0 | mfm[kInData] >> 3)});
  const Bytes rest = CellsFrom(mfm, kInData * 8 + 5);
  skip.insert(skip.end(), rest.begin(), rest.end());
  skip.resize(n);
  SetSide(f, 1, 0, skip);
  // Track 1.1: one byte of weak cells inside a sector's data.
  Bytes weak = Side(f, 1, 1);
  weak[kInData] = kRandom;
  SetSide(f, 1, 1, weak);
  return f;
}

TEST(Hfe, AV3FileReadsThroughItsOpcodesAndStaysV3WhenWritten) {
  const Bytes f = V3File();
  ImageDevice device(Hfe().decode(f));
  const DiskImage was = test::PatternedImage();
  for (const auto& t : was.tracks) {
    SCOPED_TRACE(::testing::Message() << "track " << t.cylinder << "." << t.head);
    const ImageTrack* u = FindTrack(device.image(), t.cylinder, t.head);
    ASSERT_TRUE(u);
    ASSERT_EQ(u->sectors.size(), t.sectors.size());
    for (size_t k = 0; k < t.sectors.size(); ++k) {
      const bool weak = t.cylinder == 1 && t.head == 1 && k == 0;
      EXPECT_EQ(u->sectors[k].status, weak ? status::kDataCrc : status::kOk) << "sector " << k + 1;
      if (!weak) {
        EXPECT_TRUE(std::ranges::equal(u->sectors[k].data, t.sectors[k].data)) << "sector " << k + 1;
      }
    }
  }
  // Written: tracks at the file's rate in place; the track with cells at
  // another rate at the file's own, the file laid out anew around it.
  const Bytes fresh = Pattern(256, 42), freshFm = Pattern(128, 43);
  ASSERT_EQ(device.Write({1, 0, 2}, Density::MFM, fresh), status::kOk);
  ASSERT_EQ(device.Write({0, 0, 3}, Density::FM, freshFm), status::kOk);
  ASSERT_EQ(device.Write({0, 1, 5}, Density::MFM, fresh), status::kOk);
  const Bytes after = FileOf(Hfe(), device.image());
  EXPECT_EQ(std::string(after.begin(), after.begin() + 8), "HXCHFEV3");
  EXPECT_NE(SideLength(after, 0), SideLength(f, 0));
  EXPECT_EQ(Side(after, 1, 1), Side(f, 1, 1));
  EXPECT_EQ(Side(after, 76, 0), Side(f, 76, 0));
  ImageDevice again(Hfe().decode(after));
  Bytes read(256), readFm(128);
  for (SectorAddress at : {SectorAddress{1, 0, 2}, SectorAddress{0, 1, 5}}) {
    EXPECT_EQ(again.Read(at, Density::MFM, read), status::kOk);
    EXPECT_EQ(read, fresh);
  }
  EXPECT_EQ(again.Read({0, 0, 3}, Density::FM, readFm), status::kOk);
  EXPECT_EQ(readFm, freshFm);
  EXPECT_EQ(again.Read({0, 1, 6}, Density::MFM, read), status::kOk);
  EXPECT_TRUE(std::ranges::equal(read, was.tracks[1].sectors[5].data));
}

TEST(Hfe, BadFilesAreRefusedWithTheirFault) {
  test::TempDir dir;
  const Bytes good = FileOf(Hfe(), test::PatternedImage());
  auto changed = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
    const char* fault;
  } cases[] = {
      {"short", Bytes(good.begin(), good.begin() + 100), "the header is cut off"},
      {"no signature", changed([](Bytes& b) { b[3] = 'x'; }), "not a disk image of a known format"},
      {"track table past the end", changed([](Bytes& b) { b[0x12] = 0xFF; b[0x13] = 0x7F; }),
       "the track table at offset 16776704 runs past the end of the file"},
      {"track of no length", changed([](Bytes& b) { b[512 + 4 * 3 + 2] = 0; b[512 + 4 * 3 + 3] = 0; }),
       "cylinder 3 has the impossible length of 0 bytes"},
      {"track past the end", changed([](Bytes& b) { b.resize(b.size() - 600); }),
       "cylinder 76 at offset 3191808 (41666 bytes) runs past the end of the file"},
      {"track over the header", changed([](Bytes& b) { b[512 + 4 * 2] = 0; b[512 + 4 * 2 + 1] = 0; }),
       "cylinder 2 at offset 0 lies over the header or the track table"},
      {"no marks", changed([](Bytes& b) { std::fill(b.begin() + 1024, b.end(), 0); }),
       "no track holds an FM or MFM address mark"},
      {"opcode at the end", [&] {
         Bytes b = V3File();
         b[SideAt(b, 4, 1, SideLength(b, 4) - 1)] = Reverse(kRate);
         return b;
       }(),
       "track 4.1 ends inside its bit-rate opcode"},
      {"unknown opcode", [&] {
         Bytes b = V3File();
         b[SideAt(b, 4, 0, 10)] = Reverse(0xF9);
         return b;
       }(),
       "track 4.0 holds the unknown opcode 249"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("a.hfe", c.bytes);
    const test::LwdiskResult r = test::Lwdisk({"info", path});
    EXPECT_EQ(r.status, 2);  // an image that cannot be read
    EXPECT_EQ(r.err.find("lwdisk: " + path + ": "), 0u) << r.err;
    EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
  }
}

// A sector whose data's cells are damaged is one recorded with an error; one
// whose ID's are is missing; lwdisk info says both.
TEST(Hfe, InfoTellsOfSectorsMissingAndRecordedWithAnError) {
  test::TempDir dir;
  Bytes f = FileOf(Hfe(), test::PatternedImage());
  Bytes side = Side(f, 5, 0);
  const size_t firstSector = 146 * 2, sector = 318 * 2 + 54 * 2;  // MFM cells: the index's part, then each sector
  side[firstSector + 2 * sector + (12 + 4 + 1) * 2] ^= 0x10;              // an ID byte of sector 3
  side[firstSector + 3 * sector + (12 + 4 + 6 + 22 + 12 + 4 + 9) * 2] ^= 0x04;  // a data byte of sector 4
  SetSide(f, 5, 0, side);
  const test::LwdiskResult r = test::Lwdisk({"info", dir.Write("a.hfe", f)});
  EXPECT_EQ(r.status, 1) << r.err;  // a patterned disk is no LANWORD disk
  EXPECT_NE(r.out.find("  not write-protected (write_allowed 0xFF)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("track 5.0: MFM, 25 sectors of 256 bytes, sector 3 missing, data error in 4"),
            std::string::npos)
      << r.out;
}

Bytes Gunzip(const std::string& path) {
  Bytes out;
  FILE* p = ::popen(("gzip -dc " + path).c_str(), "r");
  if (!p) return out;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.insert(out.end(), buffer, buffer + n);
  ::pclose(p);
  return out;
}

// Made by Greaseweazle (gw convert --format pc98.n88basic.hd) from a raw image
// of a disk with two documents; it reads as that raw image, byte for byte.
TEST(Hfe, AFileAnotherToolMadeReadsAsTheDiskItWasMadeFrom) {
  const Bytes hfe = Gunzip(ROVAK_TEST_DATA "/two-documents.gw.hfe.gz");
  const Bytes raw = Gunzip(ROVAK_TEST_DATA "/two-documents.img.gz");
  ASSERT_EQ(raw.size(), kRawImageSize);
  DiskImage image = Hfe().decode(hfe);
  EXPECT_EQ(FileOf(CodecOf(ImageFormat::Raw), image), raw);
  // Saved unwritten, it is the same file.
  EXPECT_EQ(FileOf(Hfe(), image), hfe);
}

}  // namespace
}  // namespace rovak
