// The index record of the document written: composed from its format and written last.
#pragma once
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/format_settings.h"
#include "docdisk/disk_session.h"

namespace rovak {
// Completes IndexSectorImage for index number n (1 to 45) and writes it to its slot.
void WriteIndexRecord(DiskSession& disk, int16_t n, const FormatSettings& format, int16_t pageCount,
                      const Clock& clock);
// Sets every byte of `record` from 0x00 to 0xDF but byte 0x01; the cylinder field stays.
void ComposeIndexRecord(Record& record, int16_t n, const FormatSettings& format, int16_t pageCount,
                        const Record& volume, const char* date);
void MakeDateText(const Clock& clock, char* buffer);  // six ASCII digits and a NUL
// The value (below 0 as 0) in at least minDigits digits, each the pair 0x62, digit.
std::string ToWideDigits(int16_t value, int minDigits);
}  // namespace rovak
