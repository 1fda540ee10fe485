/*
 * Turns a disk that has already been read into text for other programs: JSON values, or CSV rows.
 * DiskObject starts from Head or ErrorObject, adds the verdict, and with a listing adds one
 * DocumentObject per document; JsonArray then lays the finished objects out through DiskLines and
 * OneLine. CsvRows takes the same listing straight to text, without JSON between. Both ways share
 * IsoDate, DirectionName and Utf8, so a document's values agree in the two outputs. No state is
 * kept between calls.
 */
#include "lwdisk/disk_json.h"

#include <algorithm>

#include "base/charset.h"
#include "docdisk/layout.h"

namespace rovak::lwdisk {

// The answer depends on `thisYear` as well as the field, since a two-digit year alone does not say
// which era it counts in.
std::optional<std::string> IsoDate(const std::string& yymmdd, int thisYear) {
  // The size and digit tests come first because substr and stoi below would throw on a short or
  // non-numeric field.
  if (yymmdd.size() != 6 || !std::all_of(yymmdd.begin(), yymmdd.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int yy = std::stoi(yymmdd.substr(0, 2)), month = std::stoi(yymmdd.substr(2, 2)),
            day = std::stoi(yymmdd.substr(4, 2));
  constexpr int kHeiseiYearZero = 1988, kShowaYearZero = 1925;
  // With thisYear 2024, "620401" gives 1988 + 62 = 2050, which is later, so the year is 1925 + 62
  // = 1987; "050401" gives 1993 and stays.
  const int year = kHeiseiYearZero + yy <= thisYear ? kHeiseiYearZero + yy : kShowaYearZero + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month's range is tested before it indexes kDays. In February `leap` adds 1 to 28, so 29
  // February passes in 1988 and fails in 1987.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap)) return std::nullopt;
  // Month and day are copied from the field as text, which keeps their leading zeros:
  // "1987-04-01".
  return std::to_string(year) + "-" + yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2);
}

// An unknown value gives an empty string, not a null pointer: CsvRows puts the result in a field
// as it is, and DocumentObject tests its first character.
const char* DirectionName(int writingDirection) {
  return writingDirection == 1 ? "horizontal" : writingDirection == 2 ? "vertical" : "";
}

namespace {
// JSON and CSV are UTF-8 whatever the terminal takes.
std::string Utf8(const std::string& sjis) { return Shown(sjis, TerminalCharset::Utf8); }

// These words go out as the "verdict" value, so programs that read the JSON depend on their
// spelling.
const char* VerdictName(DiskVerdict::Kind k) {
  return k == DiskVerdict::Kind::Lanword ? "lanword" : k == DiskVerdict::Kind::Damaged ? "damaged" : "not-lanword";
}

// A missing value becomes null rather than a missing key, so every document has the same keys.
Json OrNull(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

Json DocumentObject(const DocumentRow& d, int thisYear) {
  const IndexEntry& e = d.entry;
  const FormatSettings& f = e.format;
  const char* direction = DirectionName(f.writingDirection);
  // The library makes an object of a braced list only while each element is a pair that opens with
  // a string; one element of another shape would turn the whole into an array. The keys come out
  // in the order written here.
  return {{"index", e.storedNumber},
          {"slot", d.slot},
          {"id", Utf8(e.documentId)},
          {"title", Utf8(Trimmed(d.title))},
          {"kind", KindName(d.kind)},
          {"kindText", lw::Kind(d.kind).text},
          {"pages", e.pages < 0 ? Json(nullptr) : Json(e.pages)},
          {"date", Utf8(e.date)},
          {"isoDate", OrNull(IsoDate(e.date, thisYear))},
          {"paper", Utf8(e.paperText)},
          {"format",
           {{"paperSize", f.paperSize},
            {"paperOrientation", f.paperOrientation},
            {"writingDirection", f.writingDirection},
            {"topMargin", f.topMargin},
            {"leftMargin", f.leftMargin},
            {"charsPerLine", f.charsPerLine},
            {"linesPerPage", f.linesPerPage}}},
          {"direction", *direction ? Json(direction) : Json(nullptr)},
          {"cylinders", e.cylinders}};
}

namespace {
// The keys every object opens with.
Json Head(const std::string& image, int disk) {
  Json j = Json::object();
  j["version"] = kJsonVersion;
  j["image"] = image;  // a host path, as given
  // Disk numbers count from 1, so 0 stands for no disk and is written as null.
  j["disk"] = disk > 0 ? Json(disk) : Json(nullptr);
  return j;
}
}  // namespace

Json ErrorObject(const std::string& image, int disk, const std::string& what) {
  Json j = Head(image, disk);
  j["error"] = what;
  return j;
}

Json DiskObject(ImageFile& file, const std::optional<Listing>& listing, const DiskVerdict& verdict,
                const std::string& fault, int thisYear) {
  // Only a disk without a listing gets the "error" key. A damaged disk that still lists tells its
  // state through the verdict and damage keys below.
  Json j = listing ? Head(file.path(), file.disk()) : ErrorObject(file.path(), file.disk(), fault);
  j["container"] = file.codec() ? file.codec()->name : "";
  j["disks"] = file.Disks();
  j["verdict"] = VerdictName(verdict.kind);
  j["verdictText"] = VerdictWords(verdict);
  j["damage"] = verdict.damage;
  j["repairable"] = verdict.repairable;
  j["looksLike"] = verdict.looksLike.empty() ? Json(nullptr) : Json(verdict.looksLike);
  // Everything below reads the listing, so an error object ends here, with its verdict but no
  // volume or documents keys.
  if (!listing) return j;
  j["volume"] = Utf8(listing->volume.name);
  j["documentCount"] = listing->volume.documentCount;
  j["freeSlots"] = FreeSlots(*listing);
  j["freeCylinders"] = FreeCylinders(*listing);
  // Made an array from the start, so that a disk with no documents gives [] and not null.
  Json documents = Json::array();
  for (const DocumentRow& d : listing->documents) documents.push_back(DocumentObject(d, thisYear));
  j["documents"] = documents;
  return j;
}

namespace {
// A host path that is not UTF-8 gets U+FFFD for each byte that is not.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// A value on one line with a blank after each colon and comma.
std::string OneLine(const Json& j) {
  // Containers are walked here and only keys and plain values go to the library, whose own
  // one-line form has no blanks: {"a":[1,2]} comes out as {"a": [1, 2]}.
  if (j.is_object()) {
    std::string s = "{";
    for (auto it = j.begin(); it != j.end(); ++it)
      s += (it == j.begin() ? "" : ", ") + Dump(Json(it.key())) + ": " + OneLine(it.value());
    return s + "}";
  }
  if (j.is_array()) {
    std::string s = "[";
    for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + OneLine(j[i]);
    return s + "]";
  }
  return Dump(j);
}

namespace {
std::string DiskLines(const Json& disk) {
  std::string s = "{";
  for (auto it = disk.begin(); it != disk.end(); ++it) {
    s += (it == disk.begin() ? "" : ", ") + Dump(Json(it.key())) + ": ";
    // The arrays under these two names are the long ones; their elements go on lines of their own,
    // indented by two blanks.
    if (it.key() != "documents" && it.key() != "tracks") {
      s += OneLine(it.value());
      continue;
    }
    s += "[";
    for (size_t i = 0; i < it.value().size(); ++i) s += std::string(i ? "," : "") + "\n  " + OneLine(it.value()[i]);
    // An empty array closes on the same line, as [].
    s += it.value().empty() ? "]" : "\n]";
  }
  return s + "}";
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + CsvField(fields[i]);
  return line + "\r\n";
}
}  // namespace

std::string JsonArray(const std::vector<Json>& disks) {
  if (disks.empty()) return "[]\n";
  std::string s = "[";
  for (size_t i = 0; i < disks.size(); ++i) s += (i ? ",\n" : "\n") + DiskLines(disks[i]);
  return s + "\n]\n";
}

// The names match the values in CsvRows by position alone: a column added, moved or dropped here
// needs the same change there.
std::string CsvHeader() {
  return CsvLine({"image", "disk", "volume", "index", "slot", "id", "title", "kind", "pages", "date", "isoDate",
                  "paper", "paperSize", "paperOrientation", "writingDirection", "direction", "topMargin",
                  "leftMargin", "charsPerLine", "linesPerPage", "cylinders"});
}

// Image, disk and volume are repeated on each row; a disk without documents gives no rows.
std::string CsvRows(ImageFile& file, const Listing& listing, int thisYear) {
  std::string rows;
  for (const DocumentRow& d : listing.documents) {
    const IndexEntry& e = d.entry;
    const FormatSettings& f = e.format;
    std::string cylinders;
    // Joined by blanks, cylinders 3 and 4 are the single field "3 4", which needs no quotes.
    for (uint8_t c : e.cylinders) cylinders += (cylinders.empty() ? "" : " ") + std::to_string(c);
    rows += CsvLine({file.path(), std::to_string(file.disk()), Utf8(listing.volume.name),
                     std::to_string(e.storedNumber), std::to_string(d.slot), Utf8(e.documentId),
                     Utf8(Trimmed(d.title)), KindName(d.kind), e.pages < 0 ? "" : std::to_string(e.pages),
                     Utf8(e.date), IsoDate(e.date, thisYear).value_or(""), Utf8(e.paperText),
                     std::to_string(f.paperSize), std::to_string(f.paperOrientation),
                     std::to_string(f.writingDirection), DirectionName(f.writingDirection),
                     std::to_string(f.topMargin), std::to_string(f.leftMargin), std::to_string(f.charsPerLine),
                     std::to_string(f.linesPerPage), cylinders});
  }
  return rows;
}

}  // namespace rovak::lwdisk
