// lwdisk cat: documents' texts to standard output.
#include <charconv>

#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {
int IndexNumber(const std::string& s) {
  int n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || end != s.data() + s.size() || n < 1 || n > 255)
    throw UsageError{"not an index number: " + s};
  return n;
}
}  // namespace

int Cat(const Options& opt, Output& o) {
  SjisWanted(opt);
  const std::string& image = opt.files[0];
  std::vector<int> numbers;
  for (size_t i = 1; i < opt.files.size(); ++i) numbers.push_back(IndexNumber(opt.files[i]));
  auto file = OpenImage(image, opt);
  // The numbers are those of one disk's index.
  if (!opt.disk && file->Disks() > 1)
    throw Failure{image + " holds " + std::to_string(file->Disks()) + " disks: say which with --disk N"};
  const std::string name = DiskName(*file);
  DiskSession disk;
  const std::optional<Listing> v = ReadDiskListing(*file, disk, o);
  if (!v) return 1;
  int status = 0;
  auto fail = [&](const std::string& what) {
    o.err += "lwdisk: " + name + ": " + what + "\n";
    status = 1;
  };
  for (int n : numbers) {
    std::vector<const DocumentRow*> found;
    for (const auto& d : v->documents)
      if (d.entry.indexNumber == n) found.push_back(&d);
    if (found.empty()) {
      fail("no document " + std::to_string(n));
      continue;
    }
    if (found.size() > 1) {
      fail("index number " + std::to_string(n) + " is in the records of slots " +
           std::to_string(found[0]->indexNumber) + " and " + std::to_string(found[1]->indexNumber));
      continue;
    }
    DocumentOut d = ReadDocumentOut(disk, *found[0], opt);
    o.out += d.text;
    if (!d.fault.empty()) fail(d.fault + (d.partial ? "; what came before it is only part of the text" : ""));
  }
  return status;
}

}  // namespace rovak::lwdisk
