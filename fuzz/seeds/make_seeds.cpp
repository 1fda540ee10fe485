// Writes the fuzz targets' seed images: small valid files of each format with
// the oddities real ones have, and LANWORD disks.
//   make_seeds DIR   → DIR/d88/*, DIR/imd/*, DIR/raw/*
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "host/image/codecs.h"
#include "host/image/image_builder.h"
#include "host/image/image_file.h"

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
  Put(out + "/d88", "odd", test::BuildD88(odd, {.name = "SEED", .gap = 3}));
  Put(out + "/d88", "old-header", test::BuildD88(odd, {.oldHeader = true, .protect = 0x10}));
  Put(out + "/d88", "no-tracks", test::BuildD88({}));
  Put(out + "/d88", "lanword-start", FileOf(*CodecByName("d88"), FirstTracks(4)));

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
  Put(out + "/imd", "odd", test::BuildImd(tracks, "seed\r\n"));
  Put(out + "/imd", "lanword-start", FileOf(*CodecByName("imd"), FirstTracks(4)));

  Put(out + "/raw", "lanword", FileOf(*CodecByName("raw"), test::PatternedImage()));
  return 0;
}
