// Shift-JIS (code page 932) byte arithmetic: what is a character, how long it
// is, its JIS X 0208 code, and disk bytes made safe to print.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rovak {

constexpr uint8_t kSjisWideBlank[2] = {0x81, 0x40};  // the ideographic space

bool IsSjisLead(uint8_t b);         // 0x81-0x9F, 0xE0-0xFC
bool IsSjisTrail(uint8_t b);        // 0x40-0x7E, 0x80-0xFC
bool IsUserDefinedLead(uint8_t b);  // 0xF0-0xFC: no JIS X 0208 row
uint16_t SjisToJis(uint8_t lead, uint8_t trail);  // a first byte of 0x80 or below comes back unchanged
uint16_t JisToSjis(uint16_t jis);

// The length of the character at `at` as the converter and the terminal read
// it: 2 for a lead byte with any byte after it, else 1.
size_t SjisCharLength(std::string_view s, size_t at);
// 2 only for a lead byte followed by a trail byte: a whole double-byte character.
size_t SjisWholeCharLength(std::string_view s, size_t at);

// Bytes that come from a disk, made safe to print: only whole characters pass
// (printable ASCII, half-width katakana, double-byte characters); every other
// byte becomes "?", so that no terminal, whatever its code, sees a control sequence.
std::string SafeText(std::string_view bytes);

}  // namespace rovak
