// Placeholder until this step is built.
#include "docdisk/cylinders.h"
#include "driver/run_state.h"
namespace rovak {
int LoadCylinderMap(Run&, uint16_t) { return 1; }
void StoreCylinderMap(Run&) {}
void ReleaseOldDocument(Run&) {}
void AdjustDocumentCount(Run&, int) {}
void WriteDirectoryUnit(Run&) {}
void WriteIUnit(Run&) {}
}  // namespace rovak
