// lwdisk ls: the volume and its documents of each disk of each image, as a
// table, as JSON or as CSV.
#include <algorithm>

#include "base/charset.h"
#include "base/sjis.h"
#include "docdisk/layout.h"
#include "lwdisk/commands.h"
#include "lwdisk/disk_json.h"

namespace rovak::lwdisk {

namespace {

// The cylinder list as the table shows it: runs of three or more as "first-last",
// cut at an entry with ",.." behind it when longer than kCylinderColumn.
constexpr size_t kCylinderColumn = 17;
std::string Cylinders(const DocumentRow& d) {
  const auto& list = d.entry.cylinders;
  std::vector<std::string> parts;
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
    if (j - i >= 2) {
      parts.push_back(std::to_string(list[i]) + "-" + std::to_string(list[j]));
    } else {
      for (size_t k = i; k <= j; ++k) parts.push_back(std::to_string(list[k]));
    }
    i = j + 1;
  }
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string next = (i ? "," : "") + parts[i];
    const bool last = i + 1 == parts.size();
    if (s.size() + next.size() + (last ? 0 : 3) > kCylinderColumn) return s + ",..";
    s += next;
  }
  return s;
}

void ListText(const Listing& v, Output& o, int thisYear) {
  // Lines are made in Shift-JIS, where a character's bytes are its columns,
  // and each is cut to the terminal's width; into a pipe or a file (no width) not at all.
  auto put = [&](const std::string& sjis) {
    o.out += Shown(o.columns > 0 ? std::string(SjisFirstColumns(sjis, static_cast<size_t>(o.columns))) : sjis,
                   o.charset) +
             "\n";
  };
  put("Volume     " + SafeText(v.volume.name));
  put("Documents  " + std::to_string(v.volume.documentCount));
  if (v.documents.empty()) return;
  size_t cylinderWidth = 9;
  for (const auto& d : v.documents) cylinderWidth = std::max(cylinderWidth, Cylinders(d).size());
  o.out += "\n";
  put(" No  Id          Paper   Kind  Pages  Date        " + Padded("Cylinders", cylinderWidth) + "  Title");
  for (const auto& d : v.documents) {
    put(Padded(std::to_string(d.entry.storedNumber), 3, true) + "  " + SafeText(d.entry.documentId) + "  " +
        Padded(SafeText(d.entry.paperText), 6) + "  " + std::string(lw::Kind(d.kind).sjis) + "  " +
        Padded(d.entry.pages < 0 ? "?" : std::to_string(d.entry.pages), 5, true) + "  " +
        Padded(IsoDate(d.entry.date, thisYear).value_or(SafeText(d.entry.date)), 10) + "  " +
        Padded(Cylinders(d), cylinderWidth) + "  " + SafeText(Trimmed(d.title)));
  }
}
}  // namespace

// Each disk of each image, one after another; a disk or an image that does
// not read gets its line on the error output (and its error object in JSON),
// and the others are listed.
int List(const Options& opt, Output& o) {
  if (opt.Has("json") && opt.Has("csv")) throw UsageError{"--json and --csv exclude each other"};
  const int thisYear = 1900 + o.clock.Now().tm_year;
  int status = 0;
  std::vector<Json> objects;
  if (opt.Has("csv")) o.out += CsvHeader();
  bool first = true;
  for (const std::string& image : opt.files) {
    try {
      auto file = OpenImage(image, opt);
      const int disks = file->Disks();
      for (int d : DisksToRead(opt, *file)) {
        file->ChooseDisk(d);
        DiskSession disk;
        DiskVerdict verdict;
        std::string fault;
        const std::optional<Listing> v = ReadDiskListing(*file, disk, verdict, fault);
        if (!fault.empty()) {
          o.err += "lwdisk: " + DiskName(*file) + ": " + fault + "\n";
          status = 1;
        }
        if (opt.Has("json")) {
          objects.push_back(DiskObject(*file, v, verdict, fault, thisYear));
          continue;
        }
        if (!v) continue;
        if (opt.Has("csv")) {
          o.out += CsvRows(*file, *v, thisYear);
          continue;
        }
        if (!first) o.out += "\n";
        first = false;
        if (opt.files.size() > 1) o.out += image + ":\n";
        if (disks > 1) {
          const std::string& name = file->image()->image().name;
          o.out += "Disk       " + std::to_string(d) + " of " + std::to_string(disks) +
                   (name.empty() ? "" : "  " + Shown(name, o.charset)) + "\n";
        }
        ListText(*v, o, thisYear);
      }
    } catch (const Failure& e) {
      o.err += "lwdisk: " + e.what + "\n";
      objects.push_back(ErrorObject(image, 0, e.what));
      status = 1;
    } catch (const ImageError& e) {
      o.err += std::string("lwdisk: ") + e.what() + "\n";
      objects.push_back(ErrorObject(image, 0, e.what()));
      status = 1;
    }
  }
  if (opt.Has("json")) o.out += JsonArray(objects);
  return status;
}

namespace {
std::string About() {
  return "Lists each disk of each IMAGE: the volume name, the document count\n"
         "and each document: index number, id, paper, kind, pages, date (as an\n"
         "ISO date), cylinders and title, one line each, cut to the terminal's\n"
         "width (not cut into a pipe or a file). An image that cannot be listed\n"
         "gets a line on standard error and the others are listed. --json gives\n"
         "one array with an object for each disk (and for each that does not\n"
         "read), every value whole; --csv one row for each document (RFC 4180,\n"
         "UTF-8). The date's year is read in the Heisei era, as rovak writes\n"
         "it; a year after this one in the Showa era.\n";
}
const OptionSpec kOptions[] = {
    {"json", 0, nullptr, "every disk as JSON, every value whole"},
    {"csv", 0, nullptr, "one CSV row for each document"},
    kDiskOption,
};
}  // namespace

const CommandSpec kListCommand{"ls", "IMAGE...", "list the volumes and their documents", About, kOptions, 1,
                               kAnyCount, List};

}  // namespace rovak::lwdisk
