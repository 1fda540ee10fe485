#pragma once
#include <cstdint>
namespace rovak {
struct Run;
// Move one sector between the floppy and sectorBuffer at the given slot offset.
// A failure never comes back: ReportDiskError ends the program.
void ReadSector(Run& run, uint16_t offset);
void WriteSector(Run& run, uint16_t offset);
[[noreturn]] void ReportDiskError(Run& run);
void ResetDiskInterface(Run& run);
// The drive-status line of the disk error report and the abort path, at the cursor.
void PrintDriveStatus(Run& run);
}  // namespace rovak
