// Text to document code, one text unit at a time.
#pragma once
#include <cstdint>

#include "base/format_settings.h"
#include "convert/conversion_state.h"

namespace rovak {
void StartConversion(ConversionState& s);
// Fills the 1024-byte `unit` (its text area and length) with the next text
// unit of `text`, which EndOfTextMark ends; 1 when the text ended in it.
int ConvertUnit(ConversionState& s, const uint8_t* text, const FormatSettings& format, uint8_t* unit);
}  // namespace rovak
