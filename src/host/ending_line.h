// The one line rovak says on standard error when a run has ended, after the
// screen is given back: what was written and where, or why nothing was.
#pragma once
#include <array>
#include <string>

#include "base/terminal_charset.h"
#include "driver/program.h"
#include "image/codecs.h"
#include "screens/run_state.h"

namespace rovak {

// What the line says of the image in each drive.
struct DriveImage {
  std::string path;            // empty: no image in that drive
  int disk = 1;                // which disk of a file that holds several
  // The format of an image whose own mark write-protects it (a D88 or HFE header's byte).
  const ImageCodec* protectedBy = nullptr;
  std::string verdict;  // after a failed transfer: what the disk is, when it is no sound LANWORD disk
};

std::string EndingLine(const RunReport& report, const std::string& textFile,
                       const std::array<DriveImage, kDriveUnits>& drives, bool keysRanOut,
                       TerminalCharset charset = TerminalCharset::Utf8);

// The file name as it goes into a line: a control character would break it.
std::string Plain(std::string s);

}  // namespace rovak
