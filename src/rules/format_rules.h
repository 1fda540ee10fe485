// The rules a document's format follows, apart from any screen: a new
// document's starting values, the paper's maxima, the check the form makes
// before it takes a format, and the "/X" options of the command line.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/format_settings.h"

namespace rovak {

// Values the command line gave; they win over the starting values of the selection step.
struct FormatOptions {
  std::array<std::optional<int16_t>, kFormatFields> field{};
};

struct FormatLimits {
  int16_t maxCharsPerLine = 0;
  int16_t maxLinesPerPage = 0;
  int16_t maxTopMargin = 10;
  int16_t maxLeftMargin = 12;
};

// The values the form offers on its choice lines, from 1.
constexpr int16_t kPaperSizes = 3, kOrientations = 2, kDirections = 2;

// A new document's format: A4 portrait, horizontal, margins 5 and 8, 40
// characters a line and 30 lines a page; the title is left as it is.
void SetNewDocumentDefaults(FormatSettings& f);
// An overwritten document starts from the seven values its record stores; its title stays.
void TakeStoredFormat(const FormatSettings& stored, FormatSettings& f);
// The most characters a line and lines a page of the paper `f` names; the
// limits stay as they are for a paper the table does not know.
void SetPaperLimits(const FormatSettings& f, FormatLimits& limits);
FormatLimits PaperLimits(const FormatSettings& f);
// The form's line (2 to 8) whose value makes the format unwritable, 0 when it fits.
int CheckFormatSums(const FormatSettings& f, const FormatLimits& limits);
// Puts the values the command line gave over the starting values.
void ApplyFormatOptions(const FormatOptions& options, FormatSettings& f);

// Whether an argument is a "/X" option rather than a file name: a "/" and no
// second one, and no existing file of that name.
bool IsOptionArgument(const std::string& arg);
// The text file the arguments name: the last that is no "/X" option, else lwtmp.txt.
std::string InputFileName(const std::vector<std::string>& arguments);
// The "/X" options among the arguments; a later one of a letter wins.
FormatOptions ReadFormatOptions(const std::vector<std::string>& arguments);

// The format a run writes for a new document when its form is left as it
// is: the starting values, the title made from the file name (Shift-JIS) and
// the clock, and the command line's options over them.
FormatSettings NewDocumentFormat(std::string_view inputFileNameSjis, const Clock& clock, const FormatOptions& options);

}  // namespace rovak
