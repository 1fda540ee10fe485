// Placeholder until this step is built.
#include "convert/text_loader.h"
#include "driver/run_state.h"
namespace rovak {
void LoadTextFile(Run&) {}
}  // namespace rovak
