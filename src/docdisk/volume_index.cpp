// Placeholder until this step is built.
#include "docdisk/volume_index.h"
#include "driver/run_state.h"
namespace rovak {
void ReadVolumeInfo(Run&) {}
void ReadIndex(Run&) {}
void ReadFreeFormatTitle(Run&, DocumentRow&, const Record&) {}
}  // namespace rovak
