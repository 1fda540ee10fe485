// An IMD image made by lwdisk, read by a reader of its own: Debian's
// libdsk-utils (dskscan, dskdump). Skipped where they are not installed.
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "image/image_file.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

bool Installed(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(Libdsk, ReadsAnImdImageThatLwdiskMade) {
  if (!Installed("dskscan") || !Installed("dskdump")) GTEST_SKIP() << "libdsk-utils are not installed";
  test::TempDir dir;
  std::string image = dir.Path("blank.imd");
  ASSERT_EQ(std::system((std::string(ROVAK_LWDISK_BINARY) + " format " + image + " --type imd --name LIBD >/dev/null")
                            .c_str()),
            0);

  // dskscan: each track's encoding and its sectors' numbers and sizes.
  struct Track {
    std::string encoding;
    std::vector<std::pair<int, int>> sectors;  // number, size
  };
  std::map<std::pair<int, int>, Track> tracks;
  std::istringstream scan(Output("dskscan " + image + " 2>/dev/null"));
  Track* current = nullptr;
  for (std::string line; std::getline(scan, line);) {
    int c, h, s, size;
    char encoding[16];
    if (std::sscanf(line.c_str(), "Cylinder %d Head %d:", &c, &h) == 2)
      current = &tracks[{c, h}];
    else if (current && std::sscanf(line.c_str(), " Encoding: %15s", encoding) == 1)
      current->encoding = encoding;
    else if (current && std::sscanf(line.c_str(), " Cyl %d Head %d Sec %d size %d", &c, &h, &s, &size) == 4)
      current->sectors.push_back({s, size});
  }
  ASSERT_GE(tracks.size(), size_t(kCylinders * kHeads));
  for (const auto& [at, t] : tracks) {
    SCOPED_TRACE(std::to_string(at.first) + "." + std::to_string(at.second));
    if (at.first >= kCylinders) {  // it looks further than the disk goes and finds nothing
      EXPECT_TRUE(t.sectors.empty());
      continue;
    }
    bool fm = at.first == 0 && at.second == 0;
    EXPECT_EQ(t.encoding, fm ? "fm" : "mfm");
    ASSERT_EQ(t.sectors.size(), size_t(kSectorsPerTrack));
    for (int r = 1; r <= kSectorsPerTrack; ++r)
      EXPECT_EQ(t.sectors[r - 1], std::make_pair(r, fm ? 128 : 256));
  }

  // dskdump copies every sector into an image file of its own making; its data is ours.
  std::string copy = dir.Path("copy.imd");
  ASSERT_EQ(std::system(("dskdump " + image + " " + copy + " -otype imd >/dev/null 2>&1").c_str()), 0);
  ImageDevice ours(Decode(ImageFormat::Imd, test::ReadFile(image)));
  ImageDevice theirs(Decode(ImageFormat::Imd, test::ReadFile(copy)));
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h)
      for (int s = 1; s <= kSectorsPerTrack; ++s) {
        Density d = TrackDensity(c, h);
        std::vector<uint8_t> a(SectorBytes(d)), b(SectorBytes(d));
        ASSERT_EQ(ours.Read({c, h, s}, d, a), status::kOk);
        ASSERT_EQ(theirs.Read({c, h, s}, d, b), status::kOk) << c << "." << h << "." << s;
        ASSERT_EQ(a, b) << c << "." << h << "." << s;
      }
}

}  // namespace
}  // namespace rovak
