// Cylinder allocation and the table updates of a document written.
#pragma once
#include <cstdint>

#include "docdisk/disk_session.h"

namespace rovak {
// Reads the map and appends the free cylinders to CylinderList behind the
// `ownedCylinderCount` owned ones; 1 when CylinderList is then empty, else 0.
int LoadCylinderMap(DiskSession& disk, uint16_t ownedCylinderCount);
void StoreCylinderMap(DiskSession& disk);
void ReleaseOldDocument(DiskSession& disk);
void AdjustDocumentCount(DiskSession& disk, int delta);
void WriteDirectoryUnit(DiskSession& disk);
void WriteIUnit(DiskSession& disk);
// Puts the cylinders of the old record in IndexSectorImage at the head of
// CylinderList, each document cylinder once, and counts them in ownedCylinderCount.
void TakeOwnedCylinders(DiskSession& disk, DocumentKind kind);
}  // namespace rovak
