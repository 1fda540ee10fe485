// Placeholder until this step is built.
#include "docdisk/index_record.h"
#include "driver/run_state.h"
namespace rovak {
void WriteIndexRecord(Run&, int16_t) {}
void MakeDateText(const Run&, char* b) { b[0] = 0; }
uint8_t* ToWideDigits(uint8_t* d, int16_t, int) { return d; }
}  // namespace rovak
