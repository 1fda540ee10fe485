// Placeholder until this step is built.
#include "convert/body_writer.h"
#include "driver/run_state.h"
namespace rovak {
int WriteBody(Run&) { return 0; }
void WriteUnit(Run&, int) {}
uint16_t NextUnitBit(uint16_t w) { return w; }
void RecordUnit(Run&, int) {}
}  // namespace rovak
