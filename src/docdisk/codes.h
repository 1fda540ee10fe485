// The byte code between a record's text view and its disk form, and the
// document's two-byte character code.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "floppy/drive_state.h"

namespace rovak {

extern const std::array<uint8_t, 256> AsciiToEbcdic;
extern const std::array<uint8_t, 256> EbcdicToAscii;

// Document codes the program writes, in JIS form (row << 8 | cell).
constexpr uint16_t HalfBlankCode = 0x2B21;
constexpr uint16_t LineEndCode = 0x283E;
constexpr uint16_t LineStartCode = 0x2874;
constexpr uint16_t IdeographicSpaceCode = 0x2121;
// The geta mark: stands for a double-byte character that has no document code
// (a user-defined character, an invalid trail byte, a lead byte cut off by the end of the text).
constexpr uint16_t SubstituteCode = 0x222E;
constexpr uint8_t kHalfAsciiRow = 0x29;     // cell = the ASCII character
constexpr uint8_t kHalfKatakanaRow = 0x2A;  // cell = the katakana byte - 0x80
constexpr uint8_t EndOfTextMark = 0xFF;

// What a document code takes in its line: a half-width character (row 0x29,
// the half-width katakana of row 0x2A, HalfBlankCode) one column, the line
// codes none, and every other code, a full-width character, two.
constexpr bool IsHalfAscii(uint16_t code) { return code >> 8 == kHalfAsciiRow; }
// The cells the converter gives half-width katakana, 0xA1 to 0xDF less 0x80.
constexpr bool IsHalfKatakana(uint16_t code) { return code >> 8 == kHalfKatakanaRow && (code & 0xFF) <= 0xDF - 0x80; }
constexpr bool IsFullWidth(uint16_t code) {
  return code != LineStartCode && code != LineEndCode && code != HalfBlankCode && !IsHalfAscii(code) &&
         !IsHalfKatakana(code);
}

// The text-view lead byte of a JIS row. Inline, as the converter writes one a code.
constexpr uint8_t RowToLead(uint8_t row) {
  if (row < 0x3E) return static_cast<uint8_t>(row + 0x3F);
  if (row == 0x3E) return 0x7E;
  if (row <= 0x5E) return static_cast<uint8_t>(row + 0x41);
  return static_cast<uint8_t>(row + 0x81);
}
constexpr uint8_t LeadToRow(uint8_t lead) {
  if (lead < 0x7D) return static_cast<uint8_t>(lead - 0x3F);
  if (lead == 0x7E) return 0x3E;
  if (lead <= 0x9F) return static_cast<uint8_t>(lead - 0x41);
  if (lead <= 0xDF) return lead;
  return static_cast<uint8_t>(lead - 0x81);
}
constexpr bool IsDocLead(uint8_t b) { return (b >= 0x60 && b <= 0x9F && b != 0x7D && b != 0x7F) || b >= 0xE0; }
// The row of each lead byte, 0 for a byte that leads no document character:
// a reading of a document asks it of every pair.
inline constexpr std::array<uint8_t, 256> kLeadRows = [] {
  std::array<uint8_t, 256> rows{};
  for (int b = 0; b < 256; ++b)
    if (IsDocLead(static_cast<uint8_t>(b))) rows[b] = LeadToRow(static_cast<uint8_t>(b));
  return rows;
}();
constexpr uint8_t kFirstCell = 0x21, kLastCell = 0x7E;

// The JIS form of a text-view pair, or 0 when the pair is no document character.
constexpr uint16_t DocCode(uint8_t lead, uint8_t trail) {
  const uint8_t row = kLeadRows[lead];
  if (row == 0 || trail < kFirstCell || trail > kLastCell) return 0;
  return static_cast<uint16_t>(row << 8 | trail);
}
// The same, SubstituteCode for a place that holds no document character.
constexpr uint16_t ViewCode(uint8_t lead, uint8_t trail) {
  const uint16_t code = DocCode(lead, trail);
  return code != 0 ? code : SubstituteCode;
}

// The JIS forms of a stream of text-view pairs; a place that holds no
// document character reads as SubstituteCode.
std::vector<uint16_t> ViewCodes(std::span<const uint8_t> view);

// The document's JIS code of a Shift-JIS pair: its JIS X 0208 code, or
// SubstituteCode when the pair is not a double-byte character with such a code.
constexpr uint16_t SjisPairCode(uint8_t lead, uint8_t trail) {
  if (!IsSjisLead(lead) || IsUserDefinedLead(lead) || !IsSjisTrail(trail)) return SubstituteCode;
  return SjisToJis(lead, trail);
}

// Pairs at even offsets become document code in place; a pair that is not a
// double-byte character becomes SubstituteCode, an odd last byte stays as it is.
void SjisToDocCode(uint8_t* text, int length);
int ViewToDisk(DriveState& drive, int offset, int count);
int DiskToView(DriveState& drive, int offset, int count);
void DocCodeToSjis(const DriveState& drive, int offset, uint8_t* destination);
// The Shift-JIS form of a document-text field of `length` bytes, converted on
// its own so that no byte before it can shift its pairs; where the field holds
// no document character it reads as full-width blanks.
std::string DocumentText(const uint8_t* field, int length);
// The value of a field of full-width Shift-JIS digits, `length` bytes (even).
int16_t ParseWideDigits(const uint8_t* text, int length);

}  // namespace rovak
