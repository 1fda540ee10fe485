// Text to document code, one text unit at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "base/format_settings.h"
#include "convert/conversion_state.h"

namespace rovak {
void StartConversion(ConversionState& s);
// Fills the 1024-byte `unit` (its text area and length) with the next text
// unit of `text`, which EndOfTextMark ends; 1 when the text ended in it.
int ConvertUnit(ConversionState& s, const uint8_t* text, const FormatSettings& format, uint8_t* unit);

// The whole text converted unit by unit, as the body writer converts it, with
// no disk: the text areas of its units one after another, and the state after
// the last unit (its pageCount that of the index record).
struct ConvertedText {
  std::vector<uint8_t> codes;  // text view
  ConversionState state;
};
ConvertedText ConvertText(const uint8_t* text, const FormatSettings& format);
}  // namespace rovak
