#pragma once
#include <cstdint>
namespace rovak {
struct Run;
// 1 when CylinderList is then empty, else 0.
int LoadCylinderMap(Run& run, uint16_t ownedCylinderCount);
void StoreCylinderMap(Run& run);
void ReleaseOldDocument(Run& run);
void AdjustDocumentCount(Run& run, int delta);
void WriteDirectoryUnit(Run& run);
void WriteIUnit(Run& run);
}  // namespace rovak
