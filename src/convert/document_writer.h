// The writing of one document onto a disk, from its cylinders to its index
// record: everything after the last confirmation, without a screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/format_settings.h"
#include "convert/body_writer.h"
#include "convert/conversion_state.h"
#include "docdisk/cylinders.h"
#include "docdisk/disk_session.h"

namespace rovak {

struct DocumentSource {
  FormatSettings format;        // with the title: 40 bytes of Shift-JIS double-byte text
  const uint8_t* text = nullptr;  // ended by EndOfTextMark, as LoadTextFile leaves it
  int16_t targetIndexNumber = 0;  // 1 to 45
  // false: the document in that slot is overwritten. Its record must be in
  // IndexSectorImage and its cylinders at the head of CylinderList, counted
  // in ownedCylinderCount (ReadOldDocument does both).
  bool newDocument = true;
  // The cylinders the other documents' records list, where the caller knows
  // them (lwdisk put, between its texts); else the writer reads every record.
  const CylinderSet* listedCylinders = nullptr;
};

enum class WriteOutcome {
  Written,      // the whole text
  Truncated,    // as much of the text as the free cylinders hold
  NoFreeSpace,  // no cylinder to write to; nothing written
};

struct WriteProgress {
  CylinderTaken cylinderTaken;         // each cylinder the text goes to
  std::function<void()> textCutShort;  // the cylinders ran out; the tables follow
  // Index slots whose records did not read before the cylinders were chosen,
  // left out of the guard: the map alone kept their documents' cylinders.
  std::function<void(const std::vector<int>&)> indexSlotsUnread;
};

// The volume record, the map and (for an overwrite) the old record must be as
// the reading of the disk left them. Before the cylinders are chosen every
// index record is read again: no cylinder another document lists is written
// to or released, whatever the map says (a record that does not read is left
// out and told through `indexSlotsUnread`). A DiskError leaves the disk as far as it was written.
// "index slot 7 did not read, and the map alone kept its document's cylinders".
std::string UnreadSlotsWords(const std::vector<int>& slots);

WriteOutcome WriteDocument(DiskSession& disk, ConversionState& conversion, const DocumentSource& source,
                           const Clock& clock, const WriteProgress& progress = {});

}  // namespace rovak
