// Placeholder until this step is built.
#include "convert/converter.h"
#include "driver/run_state.h"
namespace rovak {
void StartConversion(Run&) {}
int ConvertUnit(Run&) { return 1; }
}  // namespace rovak
