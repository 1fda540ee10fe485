#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace rovak {

// The converter's state, kept from one text unit to the next.
struct ConversionState {
  size_t textPosition = 0;  // offset in TextBuffer of the next byte to convert
  int16_t column = 1;       // 1 plus the half-width columns used in the current line
  bool oddHalf = false;
  std::array<uint16_t, 2> carry{};  // JIS codes that must open the next unit
  int carryCount = 0;
  int16_t linesInUnit = 0;
  int16_t pageCount = 1;
  int16_t lineOnPage = 1;
};

}  // namespace rovak
