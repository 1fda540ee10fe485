// lwdisk rm: documents removed as an overwrite releases the old one, their
// index slots left free.
#include <algorithm>
#include <set>

#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/record_io.h"
#include "docdisk/volume_index.h"
#include "lwdisk/commands.h"
#include "lwdisk/numbers.h"

namespace rovak::lwdisk {

namespace {

// The documents of the numbers given, each once, in the order given; a
// number that chooses none refuses them all.
std::vector<DocumentRow> Chosen(const Options& o, const Listing& listing, const std::string& image) {
  const ChosenDocuments chosen = ChooseDocuments(listing, ReadDocumentNumbers(std::span(o.files).subspan(1)));
  if (!chosen.faults.empty()) throw Failure{image + ": " + chosen.faults[0] + "; nothing removed"};
  std::vector<DocumentRow> rows;
  for (const DocumentRow* d : chosen.rows) rows.push_back(*d);
  return rows;
}

// Releases one document: the count lowered, its cylinders free in the map but
// those in `kept`, and its index slot as a blank disk has it.
std::string Release(DiskSession& disk, const DocumentRow& doc, const std::set<int>& kept, TerminalCharset charset) {
  ReadVolumeInfo(disk);
  ReadOldDocument(disk, doc);
  auto& list = disk.cylinderList.entry;
  std::string freed, shared;
  uint16_t n = 0;
  for (uint16_t i = 0; i < disk.ownedCylinderCount; ++i) {
    const uint16_t c = list[i];
    std::string& said = kept.count(c) ? shared : freed;
    said += (said.empty() ? "" : ",") + std::to_string(c);
    if (!kept.count(c)) list[n++] = c;
  }
  list[n] = 0;
  LoadCylinderMap(disk, n);
  ReleaseOldDocument(disk);
  Record blank{};
  WriteRecord(disk, lw::kSystemCylinder, lw::IndexSlotPlace(doc.slot), blank.data(), kRecordSize);

  std::string line = "removed " + std::to_string(doc.entry.storedNumber) + " " + Shown(doc.entry.documentId, charset);
  line += freed.empty() ? ", no cylinder freed" : ", cylinders freed " + freed;
  if (!shared.empty()) line += ", kept " + shared + " (another document names them)";
  return line + "\n";
}

}  // namespace

int Remove(const Options& o, Output& out) {
  auto file = OpenImage(o.files[0], o, Access::Write);
  const std::string image = DiskName(*file);
  DiskSession disk;
  disk.device = &file->device();
  disk.drive.view = disk.drive.workBlock.data();
  std::string lines;
  try {
    const Listing listing = ReadListing(disk);
    const std::vector<DocumentRow> chosen = Chosen(o, listing, image);
    // The cylinders of the documents that stay are never freed.
    std::set<int> kept;
    for (const DocumentRow& d : listing.documents)
      if (std::none_of(chosen.begin(), chosen.end(), [&](const DocumentRow& c) { return c.slot == d.slot; }))
        kept.insert(d.entry.cylinders.begin(), d.entry.cylinders.end());
    for (const DocumentRow& d : chosen) lines += Release(disk, d, kept, out.charset);
  } catch (const DiskError& e) {
    throw Failure{image + ": " + WriteErrorText(*file, e) + "; nothing removed"};
  }
  NoteOtherNames(file->path(), file->Commit(), out);
  if (!o.Has("quiet")) out.out += lines;
  return 0;
}

namespace {
std::string About() {
  return "Removes the documents of index numbers N (as cat takes them; all\n"
         "only when said): the count lowered, their cylinders freed in the map\n"
         "(except those another document also names), their index slots free.\n"
         "A number that is no document of the index is refused and nothing is\n"
         "removed.\n";
}
const OptionSpec kOptions[] = {kDiskOption, kWaitOption, kQuietOption};
}  // namespace

const CommandSpec kRemoveCommand{"rm", "IMAGE N...", "remove documents", About, kOptions, 2, kAnyCount, Remove};

}  // namespace rovak::lwdisk
