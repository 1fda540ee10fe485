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

std::string Cylinders(const DocumentRow& d, const char* separator) {
  std::string s;
  const auto& list = d.entry.cylinders;
  for (size_t i = 0; i < list.size(); ++i) s += (i ? separator : "") + std::to_string(list[i]);
  return s;
}

const char* KindName(DocumentKind k) {
  return k == DocumentKind::Free ? "free" : k == DocumentKind::Free7 ? "free-7" : "standard";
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
Json ListJson(const Listing& v, int disk) {
  // JSON is UTF-8 whatever the terminal takes.
  Json listing = Json::object();
  if (disk > 0) listing["disk"] = disk;
  listing["volume"] = Shown(v.volume.name, TerminalCharset::Utf8);
  listing["documentCount"] = v.volume.documentCount;
  Json documents = Json::array();
  for (const DocumentRow& d : v.documents) {
    Json pages = d.entry.pages < 0 ? Json(nullptr) : Json(d.entry.pages);
    documents.push_back({{"index", d.entry.indexNumber},
                         {"slot", d.indexNumber},
                         {"id", Shown(d.entry.documentId, TerminalCharset::Utf8)},
                         {"title", Shown(Trimmed(d.title), TerminalCharset::Utf8)},
                         {"paper", Shown(d.entry.paperText, TerminalCharset::Utf8)},
                         {"kind", KindName(d.kind)},
                         {"kindText", Shown(Sjis(lw::Kind(d.kind).text), TerminalCharset::Utf8)},
                         {"pages", pages},
                         {"date", Shown(d.entry.date, TerminalCharset::Utf8)},
                         {"cylinders", d.entry.cylinders}});
  }
  listing["documents"] = documents;
  return listing;
}


void ListText(const Listing& v, Output& o) {
  const TerminalCharset charset = o.charset;
  o.out += "Volume     " + Shown(v.volume.name, charset) + "\n";
  o.out += "Documents  " + std::to_string(v.volume.documentCount) + "\n";
  if (v.documents.empty()) return;
  size_t cylinderWidth = 9;
  for (const auto& d : v.documents) cylinderWidth = std::max(cylinderWidth, Cylinders(d, ",").size());
  o.out += "\n No  Id          Paper   Kind  Pages  Date    " + Padded("Cylinders", cylinderWidth) + "  Title\n";
  for (const auto& d : v.documents) {
    // Widths count Shift-JIS bytes, the columns a terminal gives them.
    std::string paper = SafeText(d.entry.paperText);
    o.out += Padded(std::to_string(d.entry.indexNumber), 3, true) + "  " + Shown(d.entry.documentId, charset) + "  " +
             Shown(paper, charset) + std::string(paper.size() < 6 ? 6 - paper.size() : 0, ' ') +
             "  " + Shown(Sjis(lw::Kind(d.kind).text), charset) + "  " +
             Padded(d.entry.pages < 0 ? "?" : std::to_string(d.entry.pages), 5, true) + "  " +
             Shown(d.entry.date, charset) + "  " + Padded(Cylinders(d, ","), cylinderWidth) + "  " +
             Shown(Trimmed(d.title), charset) + "\n";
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
    disk.device = &file->device();
    Listing v;
    try {
      v = ReadListing(disk);
    } catch (const DiskError& e) {
      o.err += "lwdisk: " + DiskName(*file) + ": " + DiskErrorText(e) + "\n";
      status = 1;
      continue;
    }
    if (opt.json) {
      listings.push_back(ListJson(v, disks > 1 ? d : 0));
      continue;
    }
    if (disks > 1) {
      const std::string& name = file->image()->image().name;
      o.out += std::string(d == 1 || opt.disk ? "" : "\n") + "Disk       " + std::to_string(d) + " of " +
               std::to_string(disks) + (name.empty() ? "" : "  " + Shown(name, o.charset)) + "\n";
    }
    ListText(v, o);
  }
  if (disks > 1 && opt.json && !opt.disk) {
    o.out += "[";
    for (size_t i = 0; i < listings.size(); ++i) {
      std::string one = Layout(listings[i]);
      one.pop_back();  // its line end
      o.out += (i ? ",\n" : "\n") + one;
    }
    o.out += "\n]\n";
  } else if (opt.json && !listings.empty()) {
    o.out += Layout(listings[0]);
  }
  return status;
}


}  // namespace rovak::lwdisk
