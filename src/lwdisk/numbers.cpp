/*
 * Turns the document numbers on a command line into rows of one disk's listing.
 * ReadDocumentNumbers parses the operands into a list without duplicates, and ChooseDocuments
 * looks each number up through FindDocument. OpenChosenDocuments ties this to an image: it parses
 * first, then opens the file, reads the listing and chooses. The chosen rows are pointers into the
 * listing, so that listing must stay alive and unchanged while they are used.
 */
#include "lwdisk/numbers.h"

#include <algorithm>

namespace rovak::lwdisk {

std::optional<int> PlainNumber(std::string_view s, int most) {
  if (s.empty() || s.size() > 9) return std::nullopt;  // nine digits cannot overflow an int
  int n = 0;
  for (char c : s) {
    // Signs and blanks fail here, while leading zeros pass: "007" gives 7.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > most) return std::nullopt;
  return n;
}

DocumentNumbers ReadDocumentNumbers(std::span<const std::string> operands) {
  DocumentNumbers chosen;
  chosen.all = operands.empty();
  auto add = [&](int n) {
    // A number keeps its first position: "3,1-4" gives 3, 1, 2, 4.
    if (std::find(chosen.numbers.begin(), chosen.numbers.end(), n) == chosen.numbers.end())
      chosen.numbers.push_back(n);
  };
  for (const std::string& operand : operands) {
    // Only a whole operand can be "all"; inside a comma list it is refused. Later operands are
    // still parsed, so a bad one throws even after "all".
    if (operand == "all") {
      chosen.all = true;
      continue;
    }
    auto bad = [&] {
      return UsageError{"not a document number, range or all: \"" + operand + "\" (give 3, 1-3,7 or all, from 1 to " +
                        std::to_string(kMostDocumentNumber) + ")"};
    };
    std::string_view rest = operand;
    for (;;) {
      const size_t comma = rest.find(',');
      // For "1-3,7" the first part is "1-3", which adds 1, 2 and 3, and `rest` becomes "7", which
      // has no dash and so is both first and last.
      const std::string_view part = rest.substr(0, comma);
      const size_t dash = part.find('-');
      const std::optional<int> first = PlainNumber(part.substr(0, dash), kMostDocumentNumber);
      const std::optional<int> last =
          dash == std::string_view::npos ? first : PlainNumber(part.substr(dash + 1), kMostDocumentNumber);
      // An empty part is no number, so "3,", "1,,2" and "5-" are refused, as are 0 and a backward
      // range such as "3-1".
      if (!first || !last || *first < 1 || *last < *first) throw bad();
      for (int n = *first; n <= *last; ++n) add(n);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return chosen;
}

FoundDocument FindDocument(const Listing& listing, int n) {
  FoundDocument found;
  for (const DocumentRow& d : listing.documents) {
    if (d.entry.storedNumber != n) continue;
    // The search goes on after a match to find a second record with the same number; then neither
    // is chosen.
    if (found.row) {
      return {nullptr, "index number " + std::to_string(n) + " is in the records of slots " +
                           std::to_string(found.row->slot) + " and " + std::to_string(d.slot) +
                           " (lwdisk check)"};
    }
    found.row = &d;
  }
  if (!found.row) found.fault = "no document " + std::to_string(n);
  return found;
}

ChosenDocuments ChooseDocuments(const Listing& listing, const DocumentNumbers& numbers) {
  ChosenDocuments chosen;
  if (numbers.all) {
    // Rows are taken directly, without FindDocument, so records that share a number are all
    // included here.
    for (const DocumentRow& d : listing.documents) chosen.rows.push_back(&d);
    return chosen;
  }
  for (int n : numbers.numbers) {
    FoundDocument f = FindDocument(listing, n);
    if (f.row)
      chosen.rows.push_back(f.row);
    else
      chosen.faults.push_back(f.fault);
  }
  return chosen;
}

void OpenedDocuments::Fail(const std::string& what) {
  out->err += "lwdisk: " + name + ": " + what + "\n";
  status = 1;
}

std::unique_ptr<OpenedDocuments> OpenChosenDocuments(const Options& opt, Output& o) {
  const std::string& image = opt.files[0];
  // The first operand is the image, so at least one must be present. Parsing comes before the
  // image is opened, so a mistyped number is reported first.
  const DocumentNumbers numbers = ReadDocumentNumbers(std::span(opt.files).subspan(1));
  auto opened = std::make_unique<OpenedDocuments>();
  opened->out = &o;
  opened->file = OpenImage(image, opt);
  ImageFile& file = *opened->file;
  if (!opt.disk && file.Disks() > 1)
    throw Failure{image + " holds " + std::to_string(file.Disks()) + " disks: say which with --disk N"};
  opened->name = DiskName(file);
  std::optional<Listing> listing = ReadDiskListing(file, opened->disk, o);
  if (!listing) return nullptr;
  // The listing must reach its final place before rows are chosen, because the rows point into it.
  opened->listing = std::move(*listing);
  ChosenDocuments chosen = ChooseDocuments(opened->listing, numbers);
  // Numbers that choose nothing set the status to 1, but the documents that were found are still
  // returned.
  for (const std::string& fault : chosen.faults) opened->Fail(fault);
  opened->rows = std::move(chosen.rows);
  return opened;
}

}  // namespace rovak::lwdisk
