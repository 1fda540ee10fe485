// Shift-JIS (code page 932) byte arithmetic: what is a character, how long it
// is, its JIS X 0208 code, and disk bytes made safe to print.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rovak {

constexpr uint8_t kSjisWideBlank[2] = {0x81, 0x40};  // the ideographic space

// Inline: the converter asks these of every byte of a text.
constexpr bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsSjisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
constexpr bool IsUserDefinedLead(uint8_t b) { return b >= 0xF0 && b <= 0xFC; }  // no JIS X 0208 row

// Two Shift-JIS lead bytes cover a pair of JIS rows: trail bytes 0x40-0x9E the
// odd row, 0x9F-0xFC the even one. A first byte of 0x80 or below comes back unchanged.
constexpr uint16_t SjisToJis(uint8_t lead, uint8_t trail) {
  if (lead <= 0x80) return static_cast<uint16_t>(lead << 8 | trail);
  int s1 = lead >= 0xE0 ? lead - 0x40 : lead;
  int row = (s1 - 0x81) * 2 + 0x21;
  int cell;
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x7E;
  } else {
    cell = trail - (trail >= 0x80 ? 0x20 : 0x1F);
  }
  return static_cast<uint16_t>((row & 0xFF) << 8 | (cell & 0xFF));
}
constexpr uint16_t JisToSjis(uint16_t jis) {
  const int row = jis >> 8, cell = jis & 0xFF;
  const int lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  const int trail = row & 1 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
  return static_cast<uint16_t>((lead & 0xFF) << 8 | (trail & 0xFF));
}

// The length of the character at `at` as the converter and the terminal read
// it: 2 for a lead byte with any byte after it, else 1.
constexpr size_t SjisCharLength(std::string_view s, size_t at) {
  return IsSjisLead(static_cast<uint8_t>(s[at])) && at + 1 < s.size() ? 2 : 1;
}
// 2 only for a lead byte followed by a trail byte: a whole double-byte character.
constexpr size_t SjisWholeCharLength(std::string_view s, size_t at) {
  return SjisCharLength(s, at) == 2 && IsSjisTrail(static_cast<uint8_t>(s[at + 1])) ? 2 : 1;
}

// The longest start of `s` made of whole characters that takes at most
// `columns` terminal columns, one a byte.
std::string_view SjisFirstColumns(std::string_view s, size_t columns);

// Bytes that come from a disk, made safe to print: only whole characters pass
// (printable ASCII, half-width katakana, double-byte characters); every other
// byte becomes "?", so that no terminal, whatever its code, sees a control sequence.
std::string SafeText(std::string_view bytes);

}  // namespace rovak
