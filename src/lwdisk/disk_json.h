// A disk as ls --json and info --json give it, and as ls --csv gives its
// documents: one shape, each value decoded once here.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "lwdisk/common.h"

namespace rovak::lwdisk {

using Json = nlohmann::ordered_json;

// The shape's version, the "version" key of every object.
constexpr int kJsonVersion = 1;

// YYMMDD as an ISO date; none when the field holds no date. The year is
// counted in the Heisei era (1989 its first year), as the program writes it;
// a Heisei year later than `thisYear` can only be a Showa one (1926 its first),
// as the word processors of the 1980s counted.
std::optional<std::string> IsoDate(const std::string& yymmdd, int thisYear);

// "horizontal" or "vertical"; empty for another value.
const char* DirectionName(int writingDirection);

// One document of the index, every field of its record that means something.
Json DocumentObject(const DocumentRow& d, int thisYear);

// The values of a document's JSON in one line, as the listings lay them out.
std::string OneLine(const Json& j);

// One disk of `file` (the one in its drive): its listing, or the error object
// when there is none (`fault` says why).
Json DiskObject(ImageFile& file, const std::optional<Listing>& listing, const DiskVerdict& verdict,
                const std::string& fault, int thisYear);
// An image, or a disk of it (`disk` 0 when the image itself failed), that could not be read.
Json ErrorObject(const std::string& image, int disk, const std::string& what);

// The objects as one array: a disk's values on its first line, each document on a line of its own.
std::string JsonArray(const std::vector<Json>& disks);

// ls --csv: the header row, and one row for each document of a listing (RFC 4180: CR LF, quoted where needed).
std::string CsvHeader();
std::string CsvRows(ImageFile& file, const Listing& listing, int thisYear);

}  // namespace rovak::lwdisk
