// The format form: the seven values drawn and edited over the format rules.
#pragma once
namespace rovak {
struct Run;
int RunFormatForm(Run& run);
void DrawFormatForm(Run& run);
void RefreshFormMaxima(Run& run);
}  // namespace rovak
