// lwdisk cat: documents' texts to standard output.
#include "lwdisk/commands.h"
#include "lwdisk/numbers.h"

namespace rovak::lwdisk {

int Cat(const Options& opt, Output& o) {
  SjisWanted(opt);
  const std::string& image = opt.files[0];
  const DocumentNumbers numbers = ReadDocumentNumbers(std::span(opt.files).subspan(1));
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
  const ChosenDocuments chosen = ChooseDocuments(*v, numbers);
  for (const std::string& fault : chosen.faults) fail(fault);
  for (const DocumentRow* row : chosen.rows) {
    DocumentOut d = ReadDocumentOut(disk, *row, opt);
    o.out += d.text;
    if (!d.fault.empty()) fail(d.fault + (d.partial ? "; what came before it is only part of the text" : ""));
  }
  return status;
}

}  // namespace rovak::lwdisk
