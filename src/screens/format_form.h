#pragma once
namespace rovak {
struct Run;
int RunFormatForm(Run& run);
void DrawFormatForm(Run& run);
void RefreshFormMaxima(Run& run);
void SetPaperLimits(Run& run);
int CheckFormatSums(Run& run);
}  // namespace rovak
