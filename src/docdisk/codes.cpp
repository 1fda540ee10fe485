/*
 * Translates between the byte forms a text passes through: Shift-JIS, the document codes of the
 * text view, and the bytes on the disk. The view and the disk differ by a one-to-one byte table,
 * whose inverse is computed from it at compile time, so both directions agree. Document codes are
 * two-byte values, and turning them to Shift-JIS or back is done pair by pair. The sector
 * functions work on the drive's own buffers, at the same offset in both.
 */
#include "docdisk/codes.h"

#include <algorithm>
#include <cstdlib>

namespace rovak {

// Each entry is the disk byte of the text-view byte that indexes it.
constexpr std::array<uint8_t, 256> AsciiToEbcdic = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x15, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,  // 0_
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,  // 1_
    0x40, 0x4F, 0x7F, 0x7B, 0xE0, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,  // 2_
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,  // 3_
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,  // 4_
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x4A, 0x5B, 0x5A, 0x5F, 0x6D,  // 5_
    0x79, 0x57, 0x59, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74,  // 6_
    0x75, 0x76, 0x77, 0x78, 0x80, 0x8B, 0x9B, 0x9C, 0xA0, 0xAB, 0xB0, 0xC0, 0x6A, 0xD0, 0xA1, 0x07,  // 7_
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,  // 8_
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xE1,  // 9_
    0xB1, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,  // A_
    0x58, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,  // B_
    0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3, 0xA4,  // C_
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0xAF, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,  // D_
    0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xDA, 0xDB,  // E_
    0xDC, 0xDD, 0xDE, 0xDF, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // F_
};

namespace {
// Swaps index and value: the table holds 0xC1 at 0x41, so the inverse holds 0x41 at 0xC1. This is
// a true inverse only for a permutation; with a repeated value the later index would win and some
// other entry would stay 0.
constexpr std::array<uint8_t, 256> Inverse(const std::array<uint8_t, 256>& table) {
  std::array<uint8_t, 256> inverse{};
  for (int b = 0; b < 256; ++b) inverse[table[b]] = static_cast<uint8_t>(b);
  return inverse;
}

// 256 entries without a repeat must take all 256 byte values, so looking for a repeat is enough.
constexpr bool IsPermutation(const std::array<uint8_t, 256>& table) {
  std::array<bool, 256> seen{};
  for (uint8_t v : table) {
    if (seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
// Stops the build on a mistyped entry, which would otherwise make some bytes come back changed
// after a write and a read.
static_assert(IsPermutation(AsciiToEbcdic), "every disk byte must come from exactly one view byte");

}  // namespace

constexpr std::array<uint8_t, 256> EbcdicToAscii = Inverse(AsciiToEbcdic);

// Works in place, as a pair stays two bytes long. The length is in bytes, and an odd last byte is
// left as it is.
void SjisToDocCode(uint8_t* text, int length) {
  for (int i = 0; i + 1 < length; i += 2) {
    uint16_t jis = SjisPairCode(text[i], text[i + 1]);
    text[i] = RowToLead(static_cast<uint8_t>(jis >> 8));
    text[i + 1] = static_cast<uint8_t>(jis);
  }
}

namespace {
// Through plain pointers: a store through the drive's arrays could otherwise
// be the table's byte, read again for every byte.
void Translate(const std::array<uint8_t, 256>& table, const uint8_t* from, uint8_t* to, int count) {
  const uint8_t* t = table.data();
  for (int i = 0; i < count; ++i) to[i] = t[from[i]];
}
}  // namespace

// The caller must keep offset + count within both the view and the sector buffer. The view itself
// is not changed.
int ViewToDisk(DriveState& drive, int offset, int count) {
  Translate(AsciiToEbcdic, drive.view + offset, drive.sectorBuffer.data() + offset, count);
  return count;
}

// The exact reverse of ViewToDisk: bytes written by one and read by the other come back the same.
int DiskToView(DriveState& drive, int offset, int count) {
  Translate(EbcdicToAscii, drive.sectorBuffer.data() + offset, drive.view + offset, count);
  return count;
}

// An odd last byte belongs to no pair and is dropped: five bytes give two codes.
std::vector<uint16_t> ViewCodes(std::span<const uint8_t> view) {
  std::vector<uint16_t> codes(view.size() / 2);
  for (size_t k = 0; k < codes.size(); ++k) codes[k] = ViewCode(view[2 * k], view[2 * k + 1]);
  return codes;
}

namespace {
// Writes the Shift-JIS form of each document character among `length` bytes
// into the same place of `out`; the bytes between them are left as they are.
template <typename Byte>
void PutSjisOfDocCodes(const uint8_t* v, int length, Byte* out) {
  int i = 0;
  while (i < length) {
    // A last byte without a partner counts as no character, so nothing is read or written past the
    // length. After a miss the scan moves on by one byte, not two, so a character may start at an
    // odd place.
    const uint16_t code = i + 1 < length ? DocCode(v[i], v[i + 1]) : 0;
    if (code != 0) {
      uint16_t sjis = JisToSjis(code);
      out[i] = static_cast<Byte>(sjis >> 8);
      out[i + 1] = static_cast<Byte>(sjis);
      i += 2;
    } else {
      ++i;
    }
  }
}
}  // namespace

// The offset applies to the destination as well, which is laid out like the view. Bytes that form
// no document character keep what the destination held before.
void DocCodeToSjis(const DriveState& drive, int offset, uint8_t* destination) {
  constexpr int kSpan = 256;
  PutSjisOfDocCodes(drive.view + offset, kSpan, destination + offset);
}

std::string DocumentText(const uint8_t* field, int length) {
  std::string out(static_cast<size_t>(length), '\0');
  // Blanks go down first because PutSjisOfDocCodes skips whatever is not a character; those places
  // would otherwise stay zero bytes.
  for (int i = 0; i < length; ++i) out[i] = static_cast<char>(kSjisWideBlank[i % 2]);
  PutSjisOfDocCodes(field, length, out.data());
  return out;
}

int16_t ParseWideDigits(const uint8_t* text, int length) {
  std::string digits;
  // The low byte of a full-width digit's JIS code is its ASCII digit: 0x8250 is JIS 0x2331 and
  // gives '1'. Reading stops at the first character that is no digit, and a field without a
  // leading number gives 0; 40000 is held to 32767.
  for (int i = 0; i + 1 < length; i += 2) digits += static_cast<char>(SjisToJis(text[i], text[i + 1]) & 0xFF);
  // The standard string-to-integer reading, held to the 16-bit range.
  return static_cast<int16_t>(std::clamp(std::strtol(digits.c_str(), nullptr, 10), -32768L, 32767L));
}

}  // namespace rovak
