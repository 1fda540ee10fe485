#include "docdisk/index_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/charset.h"
#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "docdisk/record_io.h"

namespace rovak {

namespace {
constexpr int kHeiseiBase = 1988;  // Heisei 1 is 1989

// Stores a program text converted to document code. Each text is converted
// once a run: a put of many texts writes a record for each.
void PutDocText(uint8_t* at, const char* utf8) {
  static std::unordered_map<std::string, std::string> converted;
  auto [it, fresh] = converted.try_emplace(utf8);
  std::string& s = it->second;
  if (fresh) {
    s = Sjis(utf8);
    SjisToDocCode(reinterpret_cast<uint8_t*>(s.data()), static_cast<int>(s.size()));
  }
  std::memcpy(at, s.data(), s.size());
}

void PutBytes(uint8_t* at, const char* ascii) { std::memcpy(at, ascii, std::strlen(ascii)); }

// The first `bytes` bytes of the value in full-width digits.
// The field is `bytes` long; a value with more digits keeps its first ones.
void PutWideDigits(uint8_t* at, int16_t value, int minDigits, size_t bytes) {
  const std::string digits = ToWideDigits(value, minDigits);
  std::memcpy(at, digits.data(), std::min(bytes, digits.size()));
}
}  // namespace

void MakeDateText(const Clock& clock, char* buffer) {
  std::tm t = clock.Now();
  // Two digits of the Heisei year whatever the year, so the field keeps its six bytes.
  unsigned year = static_cast<unsigned>((t.tm_year + 1900 - kHeiseiBase) % 100 + 100) % 100;
  unsigned month = static_cast<unsigned>(t.tm_mon + 1) % 100, day = static_cast<unsigned>(t.tm_mday) % 100;
  std::snprintf(buffer, 7, "%02u%02u%02u", year, month, day);
}

std::string ToWideDigits(int16_t value, int minDigits) {
  std::string digits = std::to_string(std::max<int>(value, 0));
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  std::string out;
  for (char d : digits) out += static_cast<char>(lw::kWideDigitLead), out += d;
  return out;
}

void ComposeIndexRecord(Record& record, int16_t n, const FormatSettings& f, int16_t pageCount, const Record& volume,
                        const char* date) {
  namespace e = lw::entry;
  uint8_t* r = record.data();

  r[e::kIndexNumber] = static_cast<uint8_t>(n);
  // The title is 40 bytes of double-byte text; a shorter one is filled with full-width blanks.
  uint8_t title[e::kTitleSize];
  for (int i = 0; i < e::kTitleSize; i += 2) title[i] = kSjisWideBlank[0], title[i + 1] = kSjisWideBlank[1];
  std::memcpy(title, f.title, strnlen(f.title, e::kTitleSize));
  SjisToDocCode(title, e::kTitleSize);
  std::memcpy(r + e::kTitle, title, e::kTitleSize);

  PutBytes(r + e::kBlank2A, "  ");
  r[e::kConst2C] = 0x31;
  std::memcpy(r + e::kWideBlank2D, lw::kWideBlank, 2);
  PutBytes(r + e::kFreeMark, "     ");  // 0x2F to 0x33: both free-format marks blank
  PutDocText(r + e::kConst34, "０１");
  const char* paper = f.paperSize == 1 ? "Ａ４Ａ４" : f.paperSize == 3 ? "Ｂ５Ｂ５" : "Ｂ４Ｂ４";
  PutDocText(r + e::kPaper, paper);
  // An orientation or direction other than 1 and 2 is stored as the form it reads back as.
  PutDocText(r + e::kOrientation, f.paperOrientation == 1 ? "縦" : "横");
  std::memcpy(r + e::kWideBlank42, lw::kWideBlank, 2);
  PutWideDigits(r + e::kPageCount, pageCount, 3, 6);
  PutBytes(r + e::kConst4A, "003");
  r[e::kConst4A + 3] = 0;
  std::memcpy(r + e::kDate, date, e::kDateSize);
  std::memcpy(r + e::kDateAgain, date, e::kDateSize);
  PutBytes(r + e::kZeros5A, "0000000000");

  const uint8_t* name = volume.data() + lw::volume::kName;
  size_t nameLength = strnlen(reinterpret_cast<const char*>(name), lw::volume::kNameSize);
  std::memset(r + e::kDocumentId, 0, lw::volume::kNameSize);
  std::memcpy(r + e::kDocumentId, name, nameLength);
  PutBytes(r + e::kIdZeros, "0000");
  char number[8];
  std::snprintf(number, sizeof number, "%02d", n % 100);
  std::memcpy(r + e::kIdNumber, number, 2);

  PutDocText(r + e::kWideBlanks6E, "　　　　");
  PutWideDigits(r + e::kCharsPerLine, f.charsPerLine, 3, 6);
  PutDocText(r + e::kWritingDirection, f.writingDirection == 1 ? "横書" : "縦書");
  PutDocText(r + e::kOne80, "１");
  PutDocText(r + e::kOne82, "１");
  PutWideDigits(r + e::kLinesPerPage, f.linesPerPage, 2, 4);
  r[e::kZeros88] = r[e::kZeros88 + 1] = 0;
  PutDocText(r + e::kOne8A, "１");
  PutDocText(r + e::kZeros8C, "００");
  PutDocText(r + e::kBlanks90, "　　");
  PutWideDigits(r + e::kLeftMargin, f.leftMargin, 2, 4);
  PutWideDigits(r + e::kTopMargin, f.topMargin, 2, 4);
  r[e::kConst9C] = 1;
  std::fill(r + e::kConst9C + 1, r + e::kCylinderList, 0);  // up to 0xDF, the title unit
  r[e::kConstA0] = 0x80;
  r[e::kConstB0] = 1;
}

void WriteIndexRecord(DiskSession& disk, int16_t n, const FormatSettings& format, int16_t pageCount,
                      const Clock& clock) {
  char date[8];
  MakeDateText(clock, date);
  ComposeIndexRecord(disk.indexSectorImage, n, format, pageCount, disk.volumeRecord, date);
  WriteRecord(disk, lw::kSystemCylinder, lw::IndexSlotPlace(n), disk.indexSectorImage.data(), kRecordSize);
}

}  // namespace rovak
