// What a disk image that holds no LANWORD disk seems to be, from its tracks.
#pragma once
#include <string>

#include "image/disk_image.h"

namespace rovak {

// "an unformatted disk (the image holds no sectors)", "an empty disk ...",
// "an MS-DOS FAT disk of 77 cylinders, 2 heads, 8 sectors of 1024 bytes a
// track", or "another layout of ...".
// Reads every track of the image for it (a track that does not read is left out).
std::string LooksLike(DiskImage& image);

}  // namespace rovak
