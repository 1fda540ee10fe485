// Cylinder allocation and the table updates of a document written.
#pragma once
#include <bitset>
#include <cstdint>
#include <vector>

#include "docdisk/disk_session.h"

namespace rovak {

// A set of cylinder numbers, as a record's one-byte entries can name them.
using CylinderSet = std::bitset<256>;

// The documents whose cylinders LoadCylinderMap must leave alone. The
// selection step builds a list it does not use and reads nothing more; the
// writer reads every index record (all 48 slots) but the one it overwrites.
struct OtherDocuments {
  bool read = false;
  int exceptSlot = 0;  // the slot of the document overwritten, 0 for a new one
  // Where the slots whose records did not read go: they are left out, and the
  // map alone keeps their documents' cylinders (nothing can reach those
  // documents through that index either).
  std::vector<int>* unread = nullptr;
  // What those records list, where the caller knows it already (lwdisk put,
  // between its texts): the index is then not read again.
  const CylinderSet* known = nullptr;
};

// Every cylinder that a used index record lists, but the record in
// `exceptSlot`; a record that does not read is left out and its slot added to
// `unread`. The drive's position and status stay those of the transfer before,
// so that a message after shows the last transfer of the run's own sequence.
CylinderSet ReadListedCylinders(DiskSession& disk, int exceptSlot, std::vector<int>* unread = nullptr);

// Reads the map and appends the free cylinders to CylinderList behind the
// `ownedCylinderCount` owned ones; 1 when CylinderList is then empty, else 0.
// With `others.read`, the index records are read right after the map, and a
// cylinder another document lists is neither offered free nor kept as owned,
// whatever the map says.
int LoadCylinderMap(DiskSession& disk, uint16_t ownedCylinderCount, OtherDocuments others = {});
void StoreCylinderMap(DiskSession& disk);
void ReleaseOldDocument(DiskSession& disk);
void AdjustDocumentCount(DiskSession& disk, int delta);
void WriteDirectoryUnit(DiskSession& disk);
void WriteIUnit(DiskSession& disk);
// Puts the cylinders of the old record in IndexSectorImage at the head of
// CylinderList, each document cylinder once, and counts them in ownedCylinderCount.
void TakeOwnedCylinders(DiskSession& disk, DocumentKind kind);
}  // namespace rovak
