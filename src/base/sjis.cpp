/*
 * Cuts Shift-JIS text between characters and masks bytes unfit to print.
 */
#include "base/sjis.h"

namespace rovak {

std::string_view SjisFirstColumns(std::string_view s, size_t columns) {
  size_t end = 0;
  while (end < s.size() && end + SjisCharLength(s, end) <= columns) end += SjisCharLength(s, end);
  return s.substr(0, end);
}

std::string SafeText(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i < out.size(); i += SjisWholeCharLength(out, i)) {
    auto b = static_cast<uint8_t>(out[i]);
    // The loop's step is measured after this change: "?" is no lead byte, so it advances by one.
    if (SjisWholeCharLength(out, i) == 1 && !((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))) out[i] = '?';
  }
  return out;
}

}  // namespace rovak
