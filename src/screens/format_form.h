#pragma once
namespace rovak {
struct Run;
int RunFormatForm(Run& run);
void DrawFormatForm(Run& run);
void RefreshFormMaxima(Run& run);
void SetPaperLimits(Run& run);
// The form's line (2 to 8) whose value makes the format unwritable, 0 when it fits.
int CheckFormatSums(Run& run);
}  // namespace rovak
