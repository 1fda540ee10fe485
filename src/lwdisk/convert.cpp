// lwdisk convert: an image in another format, every sector's data the same.
#include <sys/stat.h>

#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {
// What a read of the sector answers, for comparing formats that record marks differently.
uint8_t ReadStatus(const ImageSector& s) {
  return s.status != status::kOk ? s.status : s.deleted ? status::kOkDeletedMark : status::kOk;
}

std::string SectorName(const ImageTrack& t, const ImageSector& s) {
  return "track " + std::to_string(t.cylinder) + "." + std::to_string(t.head) + " sector " + std::to_string(s.r);
}

}  // namespace

int Convert(const Options& o, Output& output) {
  const std::string &in = o.files[0], &to = o.files[1];
  const ImageCodec& codec = TargetCodec(o, to);
  struct stat a {}, b {};
  if (::stat(in.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    throw Failure{to + ": the same file as " + in};
  auto file = OpenImage(in, o);
  if (file->Disks() > 1 && !o.disk)
    throw Failure{in + " holds " + std::to_string(file->Disks()) + " disks: choose one with --disk N"};
  file->ReadEveryTrack();
  DiskImage image = file->image()->image();
  image.Detach();  // a fresh file in the new format
  std::vector<uint8_t> bytes;
  DiskImage back;
  try {
    bytes = FileOf(codec, image);
    back = codec.decode(bytes);
  } catch (const ImageError& e) {
    throw Failure{to + ": " + codec.name + " cannot hold this image: " + e.what()};
  }
  // Every sector of IN must read the same from OUT.
  for (const auto& t : image.tracks) {
    const ImageTrack* u = FindTrack(back, t.cylinder, t.head);
    std::vector<bool> taken(u ? u->sectors.size() : 0);
    for (const auto& s : t.sectors) {
      bool kept = false;
      for (size_t i = 0; u && i < u->sectors.size() && !kept; ++i) {
        const ImageSector& x = u->sectors[i];
        if (taken[i] || x.c != s.c || x.h != s.h || x.r != s.r || x.n != s.n || x.density != s.density) continue;
        taken[i] = true;
        if (!std::ranges::equal(x.data, s.data) || ReadStatus(x) != ReadStatus(s))
          throw Failure{to + ": " + codec.name + " cannot hold " + SectorName(t, s) + " as it is (status " +
                        Hex(ReadStatus(s), 2) + ", " + std::to_string(s.data.size()) + " bytes)"};
        kept = true;
      }
      if (!kept) throw Failure{to + ": " + codec.name + " has no place for " + SectorName(t, s)};
    }
  }
  WriteImageFile(to, bytes, o, output);
  // The mark is no sector's data: a format without one leaves it behind, which is said.
  if (image.writeProtected && !back.writeProtected)
    output.err += "lwdisk: warning: " + to + ": " + codec.title +
                  " images have no write-protect mark: the copy is writable\n";
  if (!o.Has("quiet") && !IsStandardStream(to)) output.out += to + ": " + in + " as " + codec.name + "\n";
  return 0;
}

namespace {
std::string About() {
  return "Writes the image IN as OUT in another format (by --type, else by\n"
         "OUT's extension) with every sector's data the same; refuses when the\n"
         "format cannot hold a sector as it is. OUT \"-\" writes the image to\n"
         "standard output.\n";
}
const OptionSpec kOptions[] = {kTypeOption, kForceOption, kDiskOption, kWaitOption, kQuietOption};
}  // namespace

const CommandSpec kConvertCommand{"convert", "IN OUT", "write an image in another format", About, kOptions, 2, 2,
                                  Convert};

}  // namespace rovak::lwdisk
