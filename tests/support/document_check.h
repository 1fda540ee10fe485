// Checks of a document as a run left it on a disk, shared by the tests of
// whole runs.
#pragma once
#include "image/disk_image.h"

namespace rovak::test {

// The directory unit of the document in index slot `slot`: its fixed bytes,
// its length and one entry for each text unit of the chain that starts at
// unit 3, and 0x20 from behind the last entry to its 512th byte. Returns the
// number of the last unit of the chain (0 when the chain cannot be followed).
int ExpectDirectoryUnit(const DiskImage& image, int slot);

}  // namespace rovak::test
