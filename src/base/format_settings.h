// The format of the document to be written.
#pragma once
#include <cstdint>

namespace rovak {

struct FormatSettings {
  int16_t paperSize = 0;         // 1 A4, 2 B4, 3 B5
  int16_t paperOrientation = 0;  // 1 portrait, 2 landscape
  int16_t writingDirection = 0;  // 1 horizontal, 2 vertical
  int16_t topMargin = 0;
  int16_t leftMargin = 0;
  int16_t charsPerLine = 0;
  int16_t linesPerPage = 0;
  char title[41] = {};  // 40 bytes of Shift-JIS double-byte text and a NUL
};

// The seven fields in the order of the "/X" options P, D, T, U, L, J, G.
constexpr int kFormatFields = 7;
int16_t& FormatField(FormatSettings& f, int i);
int16_t FormatField(const FormatSettings& f, int i);

}  // namespace rovak
