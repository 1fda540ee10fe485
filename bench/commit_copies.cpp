// How a commit's copied ranges are best written on a file system: by the
// kernel (copy_file_range) or read and written. Commits one written sector
// into an image in DIR, ROUNDS times each way, interleaved, and prints the
// medians and p10-p90 in milliseconds.
//   commit_copies DIR [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "image/codecs.h"
#include "image/image_file.h"

using namespace rovak;

namespace {
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: commit_copies DIR [ROUNDS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 100;
  for (const ImageCodec& codec : ImageCodecs()) {
    const std::string path = dir + "/commit" + codec.extensions[0];
    const std::vector<uint8_t> blank = FileOf(codec, FormattedImage());
    std::vector<double> took[2];
    std::vector<uint8_t> data(256);
    for (int r = 0; r < rounds; ++r)
      for (int plain : {r % 2, 1 - r % 2}) {
        ReplaceFile(path, blank);
        testing::plainCopies = plain != 0;
        data[0] = static_cast<uint8_t>(r);
        const auto start = std::chrono::steady_clock::now();
        auto file = ImageFile::Open(path);
        file->device().Write({30, 1, 7}, Density::MFM, data);
        file->Commit();
        file.reset();
        took[plain].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
    for (int plain : {0, 1})
      std::printf("%-4s %-20s median %6.3f ms  p10-p90 %6.3f-%6.3f\n", codec.name,
                  plain ? "read and written" : "copy_file_range", Percentile(took[plain], 0.5),
                  Percentile(took[plain], 0.1), Percentile(took[plain], 0.9));
  }
  return 0;
}
