#include "convert/document_writer.h"

#include "docdisk/cylinders.h"
#include "docdisk/index_record.h"
#include "docdisk/layout.h"

namespace rovak {

WriteOutcome WriteDocument(DiskSession& disk, ConversionState& conversion, const DocumentSource& source,
                           const Clock& clock, const WriteProgress& progress) {
  // No cylinder another document lists is written to or released, whatever the map says.
  const OtherDocuments others{.read = true, .exceptSlot = source.newDocument ? 0 : source.targetIndexNumber};
  if (LoadCylinderMap(disk, disk.ownedCylinderCount, others) == 1) return WriteOutcome::NoFreeSpace;
  if (!source.newDocument) ReleaseOldDocument(disk);
  disk.directoryUnit.fill(lw::directory::kFill);
  const bool whole = WriteBody(disk, conversion, source.text, source.format, progress.cylinderTaken) == 0;
  if (!whole && progress.textCutShort) progress.textCutShort();
  StoreCylinderMap(disk);
  WriteDirectoryUnit(disk);
  AdjustDocumentCount(disk, +1);
  WriteIUnit(disk);
  WriteIndexRecord(disk, source.targetIndexNumber, source.format, conversion.pageCount, clock);
  return whole ? WriteOutcome::Written : WriteOutcome::Truncated;
}

}  // namespace rovak
