// lwdisk info: the container, the tracks as the image holds them, and
// whether the disk is a LANWORD disk at all.
#include <algorithm>
#include <map>
#include <set>

#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "lwdisk/commands.h"
#include "lwdisk/disk_json.h"

namespace rovak::lwdisk {

namespace {

std::string TrackName(int cylinder, int head) { return std::to_string(cylinder) + "." + std::to_string(head); }

// "1, 3, 5" for the numbers given.
std::string Numbers(const std::vector<int>& list) {
  // The separator goes before each number but the first. An empty list gives an empty string, so
  // callers test for that before they add words around it.
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + std::to_string(list[i]);
  return s;
}

// One track in words: "MFM, 26 sectors of 256 bytes", then what is odd about it.
std::string Described(const ImageTrack* t, int cylinder, int head) {
  // A track the image lacks and one without sectors read alike, so DescribeTracks can join them.
  // Past this point there is at least one sector, which the look at the first density below relies
  // on.
  if (!t || t->sectors.empty()) return "no sectors";
  // Sets, so that repeated values collapse and come out in ascending order; a sector number
  // recorded twice counts once in numbers.
  std::set<Density> densities;
  std::set<size_t> sizes;
  std::set<int> numbers;
  std::vector<int> bad, deleted, foreign;
  std::map<int, std::vector<int>> errors;  // status -> sectors
  // The checks are independent: one sector can be listed under an error, a deleted mark and a
  // foreign ID at once.
  for (const auto& s : t->sectors) {
    densities.insert(s.density);
    sizes.insert(s.data.size());
    numbers.insert(s.r);
    // A good read with a deleted mark has a status of its own; it is no error and is listed under
    // deleted instead.
    if (s.status != status::kOk && s.status != status::kOkDeletedMark) errors[s.status].push_back(s.r);
    if (s.deleted || s.status == status::kOkDeletedMark) deleted.push_back(s.r);
    // The cylinder and head in the sector's own ID are compared with the place where the track
    // lies in the image.
    if (s.c != cylinder || s.h != head) foreign.push_back(s.r);
  }
  std::string d = densities.size() > 1 ? "FM and MFM" : *densities.begin() == Density::FM ? "FM" : "MFM";
  d += ", " + std::to_string(t->sectors.size()) + (t->sectors.size() == 1 ? " sector of " : " sectors of ");
  // Mixed sizes are all named, the smallest first: "128, 256 bytes".
  std::vector<int> sizeList(sizes.begin(), sizes.end());
  d += Numbers(sizeList) + " bytes";
  // The sectors this disk's geometry has on the track and the image lacks.
  const TrackFormat& f = TrackFormatOf(cylinder, head);
  // Stays empty for a cylinder beyond the geometry, where no sectors are expected.
  std::vector<int> missing;
  if (cylinder < kCylinders)
    for (int r = 1; r <= f.sectors; ++r)
      if (!numbers.count(r)) missing.push_back(r);
  // With 26 sectors expected and 1 to 24 present, this adds ", sectors 25, 26 missing". If none of
  // the expected numbers is there, the track follows another numbering, and listing all 26 would
  // say little.
  if (!missing.empty() && missing.size() < static_cast<size_t>(f.sectors))
    d += ", sector" + std::string(missing.size() > 1 ? "s " : " ") + Numbers(missing) + " missing";
  std::vector<int> extra;
  for (int r : numbers)
    if (r < 1 || r > f.sectors) extra.push_back(r);
  // The same test as for the missing ones: extra numbers are worth a word beside expected ones, so
  // 1 to 27 on a track of 26 gives ", numbered also 27".
  if (!extra.empty() && missing.size() < static_cast<size_t>(f.sectors))
    d += ", numbered also " + Numbers(extra);
  // One phrase for each status, in the order of the map's keys, as in ", data error in 3, 7".
  for (const auto& [s, list] : errors)
    d += std::string(", ") + (s == status::kDataCrc ? "data error" : s == status::kIdCrc ? "ID error" : "error " + Hex(s, 2)) +
         " in " + Numbers(list);
  if (!deleted.empty()) d += ", deleted mark on " + Numbers(deleted);
  if (!foreign.empty()) d += ", IDs of another track on " + Numbers(foreign);
  return d;
}

// The tracks from cylinder 0 head 0 on, runs of like tracks together.
struct TrackRun {
  // The first and last track by name, such as "0.1", and the words of Described that the tracks
  // between them share.
  std::string first, last, holds;
};
std::vector<TrackRun> DescribeTracks(const DiskImage& image) {
  // Ordered by cylinder, then head, which is what lets neighbours be joined below. The geometry's
  // tracks go in first, so one the image lacks is still reported as having no sectors; tracks
  // beyond it are added if they hold any.
  std::set<std::pair<int, int>> tracks;
  for (int c = 0; c < kCylinders; ++c)
    for (int h = 0; h < kHeads; ++h) tracks.insert({c, h});
  for (const auto& t : image.tracks)
    if (!t.sectors.empty()) tracks.insert({t.cylinder, t.head});
  std::vector<TrackRun> runs;
  for (auto [c, h] : tracks) {
    std::string d = Described(FindTrack(image, c, h), c, h);
    // Runs are joined by comparing the finished words, so any difference Described mentions starts
    // a new one. The empty last is filled by the next statement, and a run of one track ends with
    // first equal to last.
    if (runs.empty() || d != runs.back().holds) runs.push_back({TrackName(c, h), "", d});
    runs.back().last = TrackName(c, h);
  }
  return runs;
}

// What a D88 or HFE container records of this disk beside its tracks: as lines, or into `j`.
void ContainerLines(ImageFile& file, Output& o, Json* j) {
  // Info calls this after ChooseDisk, once for each disk, as a D88 file can hold several with
  // their own names and marks.
  const DiskImage& image = file.image()->image();
  // With `j` given nothing is written to `o`, so the JSON output stays free of text lines. Formats
  // other than D88 and HFE add nothing either way.
  if (j) {
    if (image.format == ImageFormat::D88) {
      (*j)["name"] = Shown(image.name, TerminalCharset::Utf8);
      (*j)["media"] = D88MediaName(image.mediaByte);
    }
    if (image.format == ImageFormat::D88 || image.format == ImageFormat::Hfe)
      (*j)["writeProtected"] = image.writeProtected;
    return;
  }
  // The text form also shows the raw bytes behind the media name and the write protection, which
  // the JSON leaves out.
  if (image.format == ImageFormat::D88) {
    o.out += "  name \"" + Shown(image.name, o.charset) + "\", media " + D88MediaName(image.mediaByte) + " (" +
             Hex(static_cast<unsigned>(image.mediaByte), 2) + "), " +
             (image.writeProtected ? "write-protected" : "not write-protected") + " (" +
             Hex(static_cast<unsigned>(image.protectByte), 2) + ")\n";
  } else if (image.format == ImageFormat::Hfe) {
    o.out += std::string("  ") + (image.writeProtected ? "write-protected" : "not write-protected") +
             " (write_allowed " + Hex(static_cast<unsigned>(image.protectByte), 2) + ")\n";
  }
}

// The image's own lines: the container, and an IMD file's header and comment.
void ImageLines(ImageFile& file, const std::string& path, Output& o) {
  // Called once for each file, before a disk is chosen, so it tells what belongs to the container
  // as a whole.
  const ImageCodec& codec = *file.codec();
  const int disks = file.Disks();
  const DiskImage& first = file.image()->image();
  o.out += path + ": " + codec.title;
  if (codec.format == ImageFormat::Raw) o.out += ", " + std::to_string(first.file->size()) + " bytes";
  if (codec.format == ImageFormat::D88) o.out += ", " + std::to_string(disks) + (disks == 1 ? " disk" : " disks");
  o.out += "\n";
  if (codec.format != ImageFormat::Imd) return;
  // The header line, then the comment, line by line.
  const std::string& text = first.comment;
  size_t at = 0;
  for (int line = 0; at < text.size(); ++line) {
    size_t end = text.find('\n', at);
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty() && part.back() == '\r') part.pop_back();
    o.out += std::string(line == 0 ? "  header  " : "  comment ") + Shown(part, o.charset) + "\n";
    at = end == std::string::npos ? text.size() : end + 1;
  }
}

}  // namespace

int Info(const Options& opt, Output& o) {
  // tm_year counts from 1900.
  const int thisYear = 1900 + o.clock.Now().tm_year;
  // Only ever worsens: a sound disk after a damaged one does not bring it back.
  int status = kStatusSound;
  std::vector<Json> objects;
  for (const std::string& path : opt.files) {
    // A failure ends the work on this image alone. Disks of it that were already described keep
    // their lines or objects, and the next path is tried.
    try {
      auto file = OpenImage(path, opt);
      if (!opt.Has("json")) ImageLines(*file, path, o);
      const int disks = file->Disks();
      for (int d : DisksToRead(opt, *file)) {
        file->ChooseDisk(d);
        // Comes before the listing and DescribeTracks, so that both work on an image whose tracks
        // have all been read.
        file->ReadEveryTrack();  // info looks at the whole disk
        DiskSession disk;
        DiskVerdict verdict;
        std::string fault;
        // The verdict and the fault are filled in here, so the steps below that use them have to
        // come after.
        const std::optional<Listing> listing = ReadDiskListing(*file, disk, verdict, fault);
        status = std::max(status, VerdictStatus(verdict));
        const std::vector<TrackRun> tracks = DescribeTracks(file->image()->image());
        if (opt.Has("json")) {
          Json j = DiskObject(*file, listing, verdict, fault, thisYear);
          ContainerLines(*file, o, &j);
          // Set to an array first, so that the key holds a list from the start.
          j["tracks"] = Json::array();
          for (const TrackRun& t : tracks)
            j["tracks"].push_back({{"first", t.first}, {"last", t.last}, {"holds", t.holds}});
          objects.push_back(std::move(j));
          continue;
        }
        // A container with a single disk gets no such heading.
        if (disks > 1) o.out += "disk " + std::to_string(d) + " of " + std::to_string(disks) + ":\n";
        ContainerLines(*file, o, nullptr);
        for (const TrackRun& t : tracks)
          o.out += "  " + (t.first == t.last ? "track " + t.first : "tracks " + t.first + " to " + t.last) + ": " +
                   t.holds + "\n";
        if (verdict.kind == DiskVerdict::Kind::Lanword) {
          o.out += "  a LANWORD disk: volume " + Shown(verdict.volume.name, o.charset) + ", " +
                   std::to_string(verdict.volume.documentCount) +
                   (verdict.volume.documentCount == 1 ? " document" : " documents") + "\n";
        } else {
          o.out += "  " + VerdictWords(verdict) + "\n";
        }
      }
    } catch (const Failure& e) {
      o.err += "lwdisk: " + e.what + "\n";
      // The error takes a place in the array too, so a reader of the JSON sees which image failed.
      // Objects are gathered without --json as well, but then not printed.
      objects.push_back(ErrorObject(path, 0, e.what));
      status = kStatusUnreadable;
    } catch (const ImageError& e) {
      o.err += std::string("lwdisk: ") + e.what() + "\n";
      objects.push_back(ErrorObject(path, 0, e.what()));
      status = kStatusUnreadable;
    }
  }
  // One array for all images, written after the loop; the messages of failed images go to the
  // error output and do not break into it.
  if (opt.Has("json")) o.out += JsonArray(objects);
  return status;
}

namespace {
std::string About() {
  return "Tells the container (D88 with its name, media and write-protect\n"
         "bytes; IMD with its comment; HFE with its write_allowed byte; raw), the\n"
         "tracks as the image holds them (density, sectors and sizes, sectors\n"
         "missing or recorded with an error; like tracks on one line), and what\n"
         "the disk is: a LANWORD disk; one with damaged tables, what is damaged,\n"
         "and whether a repair by lwdisk check may mend it; or not a LANWORD\n"
         "disk, why, and what it looks like (MS-DOS FAT with its geometry,\n"
         "unformatted, empty, another layout). --json gives the objects of ls\n"
         "--json with the tracks. Exit status 0 when every disk is a sound\n"
         "LANWORD disk, 1 when one is damaged or foreign, 2 when an image cannot\n"
         "be read.\n";
}
// Info asks for "json" by this name, so the two must change together.
const OptionSpec kOptions[] = {
    {"json", 0, nullptr, "every disk as JSON, as ls --json, with the tracks"},
    kDiskOption,
};
}  // namespace

const CommandSpec kInfoCommand{"info", "IMAGE...", "tell what each image and disk holds", About, kOptions, 1,
                               kAnyCount, Info};

}  // namespace rovak::lwdisk
