#include "rules/format_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "rules/title.h"

namespace rovak {

namespace {

struct PaperLimit {
  int16_t paperSize, orientation, maxCharsPerLine, maxLinesPerPage;
};
constexpr PaperLimit kPaperLimits[] = {
    {1, 1, 52, 35}, {1, 2, 74, 24},  // A4
    {2, 1, 63, 42}, {2, 2, 90, 30},  // B4
    {3, 1, 44, 30}, {3, 2, 64, 21},  // B5
};

constexpr char kOptionLetters[kFormatFields + 1] = "PDTULJG";

// The standard integer conversion: leading blanks and tabs, a sign, digits up
// to the first non-digit; no digits give 0. A number too large for the 16-bit
// field stops at its limit rather than wrapping round.
int16_t OptionNumber(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = std::min(v * 10 + (*s - '0'), 100000L);
  if (negative) v = -v;
  return static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

void SetNewDocumentDefaults(FormatSettings& f) {
  f.paperSize = 1;
  f.paperOrientation = 1;
  f.writingDirection = 1;
  f.topMargin = 5;
  f.leftMargin = 8;
  f.charsPerLine = 40;
  f.linesPerPage = 30;
}

void TakeStoredFormat(const FormatSettings& stored, FormatSettings& f) {
  for (int i = 0; i < kFormatFields; ++i) FormatField(f, i) = FormatField(stored, i);
}

void SetPaperLimits(const FormatSettings& f, FormatLimits& limits) {
  for (const PaperLimit& p : kPaperLimits) {
    if (p.paperSize == f.paperSize && p.orientation == f.paperOrientation) {
      limits.maxCharsPerLine = p.maxCharsPerLine;
      limits.maxLinesPerPage = p.maxLinesPerPage;
    }
  }
}

FormatLimits PaperLimits(const FormatSettings& f) {
  FormatLimits limits;
  SetPaperLimits(f, limits);
  return limits;
}

// The line to correct, 0 when the format can be written: a value the form does
// not offer, a negative margin, no characters or no lines, or sums beyond the paper.
int CheckFormatSums(const FormatSettings& f, const FormatLimits& l) {
  if (f.paperSize < 1 || f.paperSize > kPaperSizes) return 2;
  if (f.paperOrientation < 1 || f.paperOrientation > kOrientations) return 3;
  if (f.writingDirection < 1 || f.writingDirection > kDirections) return 4;
  if (f.topMargin < 0) return 5;
  if (f.leftMargin < 0) return 6;
  if (f.charsPerLine < 1 || f.charsPerLine + f.leftMargin > l.maxCharsPerLine) return 7;
  if (f.linesPerPage < 1 || f.linesPerPage + f.topMargin > l.maxLinesPerPage) return 8;
  return 0;
}

void ApplyFormatOptions(const FormatOptions& options, FormatSettings& f) {
  for (int i = 0; i < kFormatFields; ++i)
    if (options.field[i]) FormatField(f, i) = *options.field[i];
}

bool IsOptionArgument(const std::string& arg) {
  // An absolute path is a file name, not an option: one that names a file, or
  // one with a folder in it ("/Users/memo.txt" must not set the top margin).
  return !arg.empty() && arg[0] == '/' && arg.find('/', 1) == std::string::npos && !IsExistingFile(arg);
}

std::string InputFileName(const std::vector<std::string>& arguments) {
  std::string name = "lwtmp.txt";
  for (const std::string& arg : arguments)
    if (!IsOptionArgument(arg)) name = arg;
  return name;
}

FormatOptions ReadFormatOptions(const std::vector<std::string>& arguments) {
  FormatOptions options;
  for (const std::string& arg : arguments) {
    if (!IsOptionArgument(arg) || arg.size() < 2) continue;
    char letter = static_cast<char>(arg[1] & ~0x20);
    if (const char* at = std::strchr(kOptionLetters, letter); at && letter)
      options.field[at - kOptionLetters] = OptionNumber(arg.c_str() + 2);
  }
  return options;
}

FormatSettings NewDocumentFormat(std::string_view inputFileNameSjis, const Clock& clock, const FormatOptions& options) {
  FormatSettings f;
  SetNewDocumentDefaults(f);
  MakeNewDocumentTitle(f, inputFileNameSjis, clock);
  ApplyFormatOptions(options, f);
  return f;
}

}  // namespace rovak
