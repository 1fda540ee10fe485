#pragma once
namespace rovak {
struct Run;
void StartConversion(Run& run);
// Fills workBlock with one text unit; 1 when the text ended in it.
int ConvertUnit(Run& run);
}  // namespace rovak
