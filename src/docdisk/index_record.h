#pragma once
#include <cstdint>
namespace rovak {
struct Run;
void WriteIndexRecord(Run& run, int16_t n);
void MakeDateText(const Run& run, char* buffer);  // six ASCII digits and a NUL
uint8_t* ToWideDigits(uint8_t* destination, int16_t value, int minDigits);
}  // namespace rovak
