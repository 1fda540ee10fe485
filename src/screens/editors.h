#pragma once
#include <cstdint>
namespace rovak {
struct Run;
enum EditResult : int { EscapePressed = -1, UpPressed = -2, DownPressed = -3 };
int ReadListNumber(Run& run, int row, int column, int width);
int EditNumberField(Run& run, int16_t& value, int16_t maximum, int row, int column);
// EditNumberField for a line that offers the values 1 to `maximum` only: a digit
// that would give another value rings the bell and leaves the text as it was.
int EditChoiceField(Run& run, int16_t& value, int16_t maximum, int row, int column);
}  // namespace rovak
