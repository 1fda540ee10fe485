// lwdisk ls: the volume and its documents, as a table or as JSON.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/charset.h"
#include "base/sjis.h"
#include "docdisk/layout.h"
#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {
using Json = nlohmann::ordered_json;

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

// YYMMDD as an ISO date; null when the field holds no date. The year is
// counted in the Heisei era (1989 its first year), as the program writes it;
// a Heisei year later than `thisYear` can only be a Showa one (1926 its first),
// as the word processors of the 1980s counted.
Json IsoDate(const std::string& yymmdd, int thisYear) {
  if (yymmdd.size() != 6 || !std::all_of(yymmdd.begin(), yymmdd.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return nullptr;
  const int yy = std::stoi(yymmdd.substr(0, 2)), month = std::stoi(yymmdd.substr(2, 2)),
            day = std::stoi(yymmdd.substr(4, 2));
  constexpr int kHeiseiYearZero = 1988, kShowaYearZero = 1925;
  const int year = kHeiseiYearZero + yy <= thisYear ? kHeiseiYearZero + yy : kShowaYearZero + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap)) return nullptr;
  return std::to_string(year) + "-" + yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2);
}

// A value on one line with a blank after each colon and comma.
std::string OneLine(const Json& j) {
  if (j.is_object()) {
    std::string s = "{";
    for (auto it = j.begin(); it != j.end(); ++it)
      s += (it == j.begin() ? "" : ", ") + Json(it.key()).dump() + ": " + OneLine(it.value());
    return s + "}";
  }
  if (j.is_array()) {
    std::string s = "[";
    for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + OneLine(j[i]);
    return s + "]";
  }
  return j.dump();
}

// The volume's values on the first line, then each document on a line of its own.
std::string Layout(const Json& listing) {
  std::string s = "{";
  for (auto it = listing.begin(); it != listing.end(); ++it) {
    s += (it == listing.begin() ? "" : ", ") + Json(it.key()).dump() + ": ";
    if (it.key() != "documents") {
      s += OneLine(it.value());
      continue;
    }
    s += "[";
    for (size_t i = 0; i < it.value().size(); ++i) s += std::string(i ? "," : "") + "\n  " + OneLine(it.value()[i]);
    s += it.value().empty() ? "]" : "\n]";
  }
  return s + "}\n";
}

// `disk` is the disk's number in a file of several, else 0.
Json ListJson(const Listing& v, int disk, int thisYear) {
  // JSON is UTF-8 whatever the terminal takes.
  Json listing = Json::object();
  if (disk > 0) listing["disk"] = disk;
  listing["volume"] = Shown(v.volume.name, TerminalCharset::Utf8);
  listing["documentCount"] = v.volume.documentCount;
  Json documents = Json::array();
  for (const DocumentRow& d : v.documents) {
    Json pages = d.entry.pages < 0 ? Json(nullptr) : Json(d.entry.pages);
    documents.push_back({{"index", d.entry.storedNumber},
                         {"slot", d.slot},
                         {"id", Shown(d.entry.documentId, TerminalCharset::Utf8)},
                         {"title", Shown(Trimmed(d.title), TerminalCharset::Utf8)},
                         {"paper", Shown(d.entry.paperText, TerminalCharset::Utf8)},
                         {"kind", KindName(d.kind)},
                         {"kindText", Shown(Sjis(lw::Kind(d.kind).text), TerminalCharset::Utf8)},
                         {"pages", pages},
                         {"date", Shown(d.entry.date, TerminalCharset::Utf8)},
                         {"isoDate", IsoDate(d.entry.date, thisYear)},
                         {"cylinders", d.entry.cylinders}});
  }
  listing["documents"] = documents;
  return listing;
}

void ListText(const Listing& v, Output& o) {
  // Lines are made in Shift-JIS, where a character's bytes are its columns,
  // and each is cut to the terminal's width.
  auto put = [&](const std::string& sjis) {
    o.out += Shown(std::string(SjisFirstColumns(sjis, static_cast<size_t>(std::max(o.columns, 1)))), o.charset) + "\n";
  };
  put("Volume     " + SafeText(v.volume.name));
  put("Documents  " + std::to_string(v.volume.documentCount));
  if (v.documents.empty()) return;
  size_t cylinderWidth = 9;
  for (const auto& d : v.documents) cylinderWidth = std::max(cylinderWidth, Cylinders(d).size());
  o.out += "\n";
  put(" No  Id          Paper   Kind  Pages  Date    " + Padded("Cylinders", cylinderWidth) + "  Title");
  for (const auto& d : v.documents) {
    put(Padded(std::to_string(d.entry.storedNumber), 3, true) + "  " + SafeText(d.entry.documentId) + "  " +
        Padded(SafeText(d.entry.paperText), 6) + "  " + Sjis(lw::Kind(d.kind).text) + "  " +
        Padded(d.entry.pages < 0 ? "?" : std::to_string(d.entry.pages), 5, true) + "  " +
        SafeText(d.entry.date) + "  " + Padded(Cylinders(d), cylinderWidth) + "  " + SafeText(Trimmed(d.title)));
  }
}
}  // namespace

// Each disk of a file that holds several, one after another.
int List(const Options& opt, Output& o) {
  auto file = OpenImage(opt.files[0], opt);
  const int disks = file->Disks();
  int status = 0;
  std::vector<Json> listings;
  for (int d : DisksToRead(opt, *file)) {
    file->ChooseDisk(d);
    DiskSession disk;
    const std::optional<Listing> v = ReadDiskListing(*file, disk, o);
    if (!v) {
      status = 1;
      continue;
    }
    if (opt.Has("json")) {
      listings.push_back(ListJson(*v, disks > 1 ? d : 0, 1900 + o.clock.Now().tm_year));
      continue;
    }
    if (disks > 1) {
      const std::string& name = file->image()->image().name;
      o.out += std::string(d == 1 || opt.disk ? "" : "\n") + "Disk       " + std::to_string(d) + " of " +
               std::to_string(disks) + (name.empty() ? "" : "  " + Shown(name, o.charset)) + "\n";
    }
    ListText(*v, o);
  }
  if (disks > 1 && opt.Has("json") && !opt.disk) {
    o.out += "[";
    for (size_t i = 0; i < listings.size(); ++i) {
      std::string one = Layout(listings[i]);
      one.pop_back();  // its line end
      o.out += (i ? ",\n" : "\n") + one;
    }
    o.out += "\n]\n";
  } else if (opt.Has("json") && !listings.empty()) {
    o.out += Layout(listings[0]);
  }
  return status;
}

namespace {
std::string About() {
  return "Lists the volume name, the document count and each document: index\n"
         "number, id, paper, kind, pages, date, cylinders and title, one line\n"
         "each, cut to the terminal's width. --json gives every value whole, the\n"
         "date also as an ISO date (the year read in the Heisei era, as rovak\n"
         "writes it; a year after this one in the Showa era).\n";
}
const OptionSpec kOptions[] = {
    {"json", 0, nullptr, "the listing as JSON, every value whole"},
    kDiskOption,
};
}  // namespace

const CommandSpec kListCommand{"ls", "IMAGE", "list the volume and its documents", About, kOptions, 1, 1, List};

}  // namespace rovak::lwdisk
