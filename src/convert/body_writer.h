#pragma once
#include <cstdint>
namespace rovak {
struct Run;
// 0 when the whole text is on the disk, 1 when the cylinders ran out first.
int WriteBody(Run& run);
void WriteUnit(Run& run, int u);
uint16_t NextUnitBit(uint16_t w);
void RecordUnit(Run& run, int u);
}  // namespace rovak
