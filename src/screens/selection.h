#pragma once
#include <cstdint>
#include <string>

#include "docdisk/codes.h"
#include "docdisk/records.h"

namespace rovak {
struct Run;
int16_t ChooseDriveAndDocument(Run& run);
// The volume name and the document count, as the disk is chosen.
void ShowVolumeInfo(Run& run, const VolumeInfo& volume);
// ReadIndex with its message and a "." for each index record read.
void ReadIndexShowingProgress(Run& run);
int16_t SelectDocument(Run& run);
int16_t PickDocumentNumber(Run& run);
void ShowDocumentPage(Run& run, int first, int count);
}  // namespace rovak
