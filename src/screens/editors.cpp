// Placeholder until this step is built.
#include "screens/editors.h"
#include "driver/run_state.h"
namespace rovak {
int ReadListNumber(Run&, int, int, int) { return EscapePressed; }
int EditNumberField(Run&, int16_t&, int16_t, int, int) { return EscapePressed; }
}  // namespace rovak
