/*
 * Puts one text onto a disk and tells whether it went on whole, in part or not at all. The
 * cylinder map is loaded first, with the other documents' records taken into account; the body is
 * written next, and the tables that describe it follow. The disk session carries the map and
 * directory unit from step to step.
 */
#include "convert/document_writer.h"

#include "docdisk/cylinders.h"
#include "docdisk/index_record.h"
#include "docdisk/layout.h"

namespace rovak {

std::string UnreadSlotsWords(const std::vector<int>& slots) {
  if (slots.empty()) return "";
  std::string list;
  for (int s : slots) list += (list.empty() ? "" : ", ") + std::to_string(s);
  const bool one = slots.size() == 1;
  return std::string(one ? "index slot " : "index slots ") + list + (one ? " did not read" : " did not read") +
         ", and the map alone kept " + (one ? "its document's" : "their documents'") + " cylinders";
}

WriteOutcome WriteDocument(DiskSession& disk, ConversionState& conversion, const DocumentSource& source,
                           const Clock& clock, const WriteProgress& progress) {
  // No cylinder another document lists is written to or released, whatever the map says.
  std::vector<int> unread;
  // Slots count from 1, so 0 leaves out no document; an overwrite leaves out its own slot, whose
  // cylinders are about to be released.
  const OtherDocuments others{.read = true,
                              .exceptSlot = source.newDocument ? 0 : source.targetIndexNumber,
                              .unread = &unread,
                              .known = source.listedCylinders};
  const int noFreeSpace = LoadCylinderMap(disk, disk.ownedCylinderCount, others);
  if (!unread.empty() && progress.indexSlotsUnread) progress.indexSlotsUnread(unread);
  if (noFreeSpace == 1) return WriteOutcome::NoFreeSpace;
  if (!source.newDocument) ReleaseOldDocument(disk);
  disk.directoryUnit.fill(lw::directory::kFill);
  const bool whole = WriteBody(disk, conversion, source.text, source.format, progress.cylinderTaken) == 0;
  // A text cut short is still recorded: the tables below are written for the part that fitted.
  if (!whole && progress.textCutShort) progress.textCutShort();
  StoreCylinderMap(disk);
  WriteDirectoryUnit(disk);
  AdjustDocumentCount(disk, +1);
  WriteIUnit(disk);
  // Must follow WriteBody, since the conversion's pageCount is that of the text only after its
  // last unit.
  WriteIndexRecord(disk, source.targetIndexNumber, source.format, conversion.pageCount, clock);
  return whole ? WriteOutcome::Written : WriteOutcome::Truncated;
}

}  // namespace rovak
