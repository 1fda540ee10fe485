// Placeholder until this step is built.
#include "convert/codes.h"
namespace rovak {
const std::array<uint8_t, 256> AsciiToEbcdic{};
const std::array<uint8_t, 256> EbcdicToAscii{};
uint8_t RowToLead(uint8_t r) { return r; }
uint8_t LeadToRow(uint8_t l) { return l; }
// The gap from 0xA0 to 0xDF keeps half-width katakana as single bytes: 0xB1 gives false, while
// 0x81 and 0xFA give true. The upper range runs to 0xFC, so user-defined and IBM-extension leads
// count too.
bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
uint16_t SjisToJis(uint8_t l, uint8_t t) { return static_cast<uint16_t>(l << 8 | t); }
uint16_t JisToSjis(uint16_t j) { return j; }
void SjisToDocCode(uint8_t*, int) {}
int ViewToDisk(DriveState&, int, int c) { return c; }
int DiskToView(DriveState&, int, int c) { return c; }
void DocCodeToSjis(const DriveState&, int, uint8_t*) {}
}  // namespace rovak
