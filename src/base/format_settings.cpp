/*
 * Reaches the numeric format fields by index, 0 for paperSize to 6 for linesPerPage; i must stay
 * within that range.
 */
#include "base/format_settings.h"

namespace rovak {

int16_t& FormatField(FormatSettings& f, int i) {
  int16_t* fields[kFormatFields] = {&f.paperSize,  &f.paperOrientation, &f.writingDirection, &f.topMargin,
                                    &f.leftMargin, &f.charsPerLine,     &f.linesPerPage};
  return *fields[i];
}

int16_t FormatField(const FormatSettings& f, int i) { return FormatField(const_cast<FormatSettings&>(f), i); }

}  // namespace rovak
