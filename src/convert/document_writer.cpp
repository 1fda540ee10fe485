#include "convert/document_writer.h"

#include "docdisk/cylinders.h"
#include "docdisk/index_record.h"
#include "docdisk/layout.h"

namespace rovak {

WriteOutcome WriteDocument(DiskSession& disk, ConversionState& conversion, const DocumentSource& source,
                           const Clock& clock, const WriteProgress& progress) {
  if (LoadCylinderMap(disk, disk.ownedCylinderCount) == 1) return WriteOutcome::NoFreeSpace;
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
