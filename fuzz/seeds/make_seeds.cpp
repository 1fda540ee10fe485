// Writes the fuzz targets' seeds: small valid files of each format with the
// oddities real ones have, whole LANWORD disks blank and with documents in
// each format, and the dialogue and lwdisk targets' inputs over its base disk.
//   make_seeds DIR   → DIR/image/* (FORMAT-NAME), DIR/dialogue/*, DIR/lwdisk/*
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "dialogue_input.h"
#include "image/codecs.h"
#include "image/image_builder.h"
#include "image/image_file.h"

using namespace rovak;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// The first tracks of a LANWORD disk only, so that the fuzzer's inputs stay small.
DiskImage FirstTracks(int count) {
  DiskImage image = test::PatternedImage();
  image.tracks.resize(static_cast<size_t>(count));
  return image;
}

void Put(const std::string& dir, const std::string& name, const Bytes& bytes) {
  ::mkdir(dir.c_str(), 0755);
  ReplaceFile(dir + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  std::string out = argv[1];
  ::mkdir(out.c_str(), 0755);

  std::vector<test::D88Track> odd = {
      {3, {{1, 1, 2, 1, 0x00, 0x10, 0x10, Pattern(256, 1)}, {1, 1, 1, 1, 0x00, 0, 0xB0, Pattern(256, 2)}}},
      {0, {{0, 0, 2, 0, 0x40, 0, 0, Pattern(128, 3), 9}, {0, 0, 1, 0, 0x40, 0, 0, Pattern(128, 4)}}},
      {1, {{0, 1, 1, 1, 0x00, 0, 0, Pattern(100, 5)}}},
  };
  Put(out + "/image", "d88-odd", test::BuildD88(odd, {.name = "SEED", .gap = 3}));
  Put(out + "/image", "d88-old-header", test::BuildD88(odd, {.oldHeader = true, .protect = 0x10}));
  Put(out + "/image", "d88-no-tracks", test::BuildD88({}));

  std::vector<Bytes> records = {{0}, {2, 0x11}, {4, 0x44}, {6, 0x66}, {8, 0x88}};
  for (uint8_t type : {1, 3, 5, 7}) {
    Bytes r = Pattern(257, type);
    r[0] = type;
    records.push_back(r);
  }
  std::vector<test::ImdTrack> tracks = {
      {0, 0, 0, 0, {1, 2}, {}, {}, {{2, 0xE5}, [] { Bytes r = Pattern(129, 0); r[0] = 1; return r; }()}},
      {3, 0, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}, records},
      {3, 1, 0, 1, {1, 2}, {9, 1}, {1, 1}, {{2, 0x22}, {0}}},
      {5, 2, 1, 2, {}, {}, {}, {}},
  };
  Put(out + "/image", "imd-odd", test::BuildImd(tracks, "seed\r\n"));

  Put(out + "/image", "raw-lanword", FileOf(*CodecByName("raw"), test::PatternedImage()));

  // HFE: the first two cylinders alone, as v1 and as v3 with an opcode of each kind in its tracks.
  Bytes hfe = FileOf(*CodecByName("hfe"), test::PatternedImage());
  const size_t cylinderBytes = (hfe[512 + 4] | size_t{hfe[512 + 5]} << 8) * 512 - 1024;  // cylinder 1 begins there
  hfe.resize(1024 + 2 * cylinderBytes);
  hfe[9] = 2;
  Put(out + "/image", "hfe-two-cylinders", hfe);
  std::copy_n("HXCHFEV3", 8, hfe.begin());
  // Opcodes as the file holds them (first cell in the lowest bit): no-operation,
  // index, bit rate 36, skip 3 cells, weak cells; each in a gap or a sector's data.
  const std::vector<std::pair<size_t, Bytes>> opcodes = {
      {1024 + 100, {0x0F, 0x8F}}, {1024 + 400, {0x4F, 0x24}}, {1024 + 512 + 300, {0xCF, 0xC0, 0x55}},
      {1024 + 1024 + 260, {0x2F}}};
  for (const auto& [at, bytes] : opcodes) std::copy(bytes.begin(), bytes.end(), hfe.begin() + static_cast<long>(at));
  Put(out + "/image", "hfe-v3-opcodes", hfe);

  // Whole disks: blank (the format's filler, the system cylinder of an empty
  // disk), and with a document of each kind.
  DiskImage blank = FormattedImage();
  const std::vector<uint8_t> empty = fuzz::BaseDiskView(test::LanwordImage());
  fuzz::CraftDisk(blank, {empty.data(), size_t{52 * 256}});
  const DiskImage written = fuzz::DialogueBase();
  for (const ImageCodec& codec : ImageCodecs()) {
    Put(out + "/image", std::string(codec.name) + "-lanword-start", FileOf(codec, FirstTracks(4)));
    Put(out + "/image", std::string(codec.name) + "-lanword-blank", FileOf(codec, blank));
    Put(out + "/image", std::string(codec.name) + "-lanword-written", FileOf(codec, written));
  }

  // The dialogue: a new document, an overwrite of each kind, a cancel, CTRL+C
  // on the form; over the base disk as it is.
  const std::vector<uint8_t> disk = fuzz::BaseDiskView(written);
  const std::string text = "\x96\x7b\x93\xfa\x82\xcd\r\nABC \xb6\xc5\r\n";
  struct Seed {
    const char* name;
    std::string keys;
  } seeds[] = {{"new", "b\r\rx"},      {"overwrite-1", "b1\rY\r\r"}, {"overwrite-2", "b2\ry\r\r"},
               {"overwrite-3", "b3\rY\r\r"}, {"cancel", "b\r\r\x1b"},  {"break", "b\r\n\x03"}};
  for (const Seed& seed : seeds) Put(out + "/dialogue", seed.name, fuzz::DialogueSeed(seed.keys, text, disk));
  Put(out + "/dialogue", "system-cylinder-only", fuzz::DialogueSeed("b2\rY\r\r", text, {disk.begin(), disk.begin() + 52 * 256}));

  // The lwdisk commands: the first key byte chooses put, put --split, put
  // --index, rm or check --repair, the second the document's number.
  const char* commands[] = {"put", "put-split", "put-index", "rm", "check-repair"};
  for (char k = 0; k < 5; ++k)
    for (char n : {'\x01', '\x02', '\x04'})
      Put(out + "/lwdisk", std::string(commands[static_cast<int>(k)]) + "-" + std::to_string(n),
          fuzz::DialogueSeed(std::string{k, n}, text, disk));
  return 0;
}
