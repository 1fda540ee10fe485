// What print and preview share: their options, and the pages drawn into -o OUT.
#pragma once
#include <vector>

#include "lwdisk/common.h"
#include "print/page_writer.h"

namespace rovak::lwdisk {

// The options print and preview both take.
inline constexpr OptionSpec kOutputOption{"output", 'o', "OUT",
                                          "where the pages go: OUT.pdf, OUT.png or OUT.svg;\n\"-\" a PDF on standard output"};
inline constexpr OptionSpec kFontOption{"font", 0, "FONT", "the font, a fontconfig family (default IPAexMincho)"};
inline constexpr OptionSpec kDpiOption{"dpi", 0, "DPI", "PNG pages: pixels an inch, 10 to 2400 (default 150)"};
inline constexpr OptionSpec kPagesForceOption{"force", 'f', nullptr, "replace existing page files"};

// The surface OUT's extension names (.pdf, .png, .svg; "-" a PDF on standard
// output); a usage error when there is no -o or it names none.
print::Surface PageSurface(const Options& o);

// Draws the documents and writes them to OUT: a PDF, or a picture a page
// named OUT with "-N" before its extension, one line each on the output.
// No file is written when one of them exists and there is no --force.
void WritePages(const std::vector<print::PrintedDocument>& documents, const Options& o, Output& out);

}  // namespace rovak::lwdisk
