#pragma once
#include "docdisk/records.h"
namespace rovak {
struct Run;
void ReadVolumeInfo(Run& run);
void ReadIndex(Run& run);
void ReadFreeFormatTitle(Run& run, DocumentRow& row, const Record& record);
}  // namespace rovak
