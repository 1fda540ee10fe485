// Placeholder until this step is built.
#include "screens/format_form.h"
#include "driver/run_state.h"
namespace rovak {
int RunFormatForm(Run&) { return 0; }
void DrawFormatForm(Run&) {}
void RefreshFormMaxima(Run&) {}
void SetPaperLimits(Run&) {}
int CheckFormatSums(Run&) { return 0; }
}  // namespace rovak
