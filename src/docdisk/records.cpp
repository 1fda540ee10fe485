/*
 * Translates between the 256-byte tables of a disk and the structs the rest of the program works
 * with, by fixed offsets into each record. The decoders only read the bytes they are given. The
 * encoders overwrite just their own fields, so the caller must hand them a buffer that already
 * holds the record or unit if its other bytes are to survive. Nothing here moves data to or from
 * the floppy.
 */
#include "docdisk/records.h"

#include <algorithm>
#include <cstring>

#include "docdisk/codes.h"
#include "docdisk/layout.h"

namespace rovak {

namespace {
std::string Bytes(const uint8_t* field, int length) {
  return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(length));
}

// Three full-width digits in the text view, or -1.
int WideNumber(const uint8_t* field, int digits) {
  // Each digit is a lead byte and a digit byte, and one wrong pair rejects the whole field.
  // Full-width "012" runs through 0 and 1 to 12.
  int value = 0;
  for (int i = 0; i < digits; ++i) {
    uint8_t lead = field[2 * i], digit = field[2 * i + 1];
    if (lead != lw::kWideDigitLead || digit < '0' || digit > '9') return -1;
    value = value * 10 + (digit - '0');
  }
  return value;
}
}  // namespace

VolumeInfo DecodeVolumeRecord(const Record& r) {
  return {Bytes(r.data() + lw::volume::kName, lw::volume::kNameSize), r[lw::volume::kDocumentCount]};
}

void PutDocumentCount(Record& r, int count) {
  r[lw::volume::kDocumentCount] = static_cast<uint8_t>(count);
  r[lw::volume::kDocumentCountCopy] = static_cast<uint8_t>(count);
}

void PutVolumeName(Record& r, const std::string& name) {
  // The blanks go in first, so that a name shorter than the field leaves nothing of the old one
  // behind.
  std::fill_n(r.begin() + lw::volume::kName, lw::volume::kNameSize, ' ');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), lw::volume::kNameSize), r.begin() + lw::volume::kName);
}

void DecodeCylinderMap(CylinderMap& map) {
  for (int c = 1; c <= kMapCylinders; ++c) map.word[c] = lw::map::Word(map.image.data(), c);
}

void EncodeCylinderMap(CylinderMap& map) {
  for (int c = 1; c <= kMapCylinders; ++c) lw::map::PutWord(map.image.data(), c, map.word[c]);
}

IndexEntry DecodeIndexEntry(const Record& r) {
  namespace e = lw::entry;
  IndexEntry d;
  d.storedNumber = r[e::kIndexNumber];
  d.kind = lw::KindOf(r);
  d.documentId = Bytes(r.data() + e::kDocumentId, e::kDocumentIdSize);
  d.title = DocumentText(r.data() + e::kTitle, e::kTitleSize);
  // Size and orientation are read here as one run from kPaperAgain, while the settings below read
  // kPaper and kOrientation. The two places are not compared.
  d.paperText = DocumentText(r.data() + e::kPaperAgain, e::kPaperSize + e::kOrientationSize);
  d.pages = WideNumber(r.data() + e::kPageCount, 3);
  d.date = Bytes(r.data() + e::kDate, e::kDateSize);
  // The kind decides where the list starts, so it has to be decoded before this. Bytes 5, 6, 0
  // give the list {5, 6}.
  for (int i = lw::Kind(d.kind).cylinderList; i < kRecordSize && r[i] != 0; ++i) d.cylinders.push_back(r[i]);
  d.titleUnit = r[e::kTitleUnit];

  FormatSettings& f = d.format;
  // The words as the record holds them, in Shift-JIS: "Ｂ４", "Ｂ５", "縦", "横書".
  constexpr std::string_view kB4 = "\x82\x61\x82\x53", kB5 = "\x82\x61\x82\x54", kPortrait = "\x8F\x63",
                             kHorizontal = "\x89\xA1\x8F\x91";
  const std::string paper = DocumentText(r.data() + e::kPaper, e::kPaperSize);
  // A paper that is neither B4 nor B5 counts as 1, and an orientation or direction that is not
  // recognised counts as 2, so a blank field still gives a value.
  f.paperSize = paper.starts_with(kB4) ? 2 : paper.starts_with(kB5) ? 3 : 1;
  f.paperOrientation = DocumentText(r.data() + e::kOrientation, e::kOrientationSize).starts_with(kPortrait) ? 1 : 2;
  f.writingDirection =
      DocumentText(r.data() + e::kWritingDirection, e::kWritingDirectionSize).starts_with(kHorizontal) ? 1 : 2;
  // Widths are in bytes, two to a digit: 6 is three digits, 4 is two. The parser gets the field's
  // own width, which relies on DocumentText giving back at least that many bytes.
  auto number = [&](int at, int bytes) {
    const std::string sjis = DocumentText(r.data() + at, bytes);
    return ParseWideDigits(reinterpret_cast<const uint8_t*>(sjis.data()), bytes);
  };
  f.charsPerLine = number(e::kCharsPerLine, 6);
  f.linesPerPage = number(e::kLinesPerPage, 4);
  f.topMargin = number(e::kTopMargin, 4);
  f.leftMargin = number(e::kLeftMargin, 4);
  return d;
}

UnitHeader DecodeUnitHeader(const uint8_t* unit) {
  // The struct is filled by position, so this order must follow the order of UnitHeader's fields.
  return {unit[lw::unit::kType], unit[lw::unit::kPrevious], unit[lw::unit::kNext], lw::unit::Length(unit),
          unit[lw::unit::kZero]};
}

void EncodeUnitHeader(uint8_t* unit, const UnitHeader& h) {
  unit[lw::unit::kType] = h.type;
  unit[lw::unit::kPrevious] = h.previous;
  unit[lw::unit::kNext] = h.next;
  lw::unit::PutLength(unit, h.length);
  unit[lw::unit::kZero] = h.zero;
}

}  // namespace rovak
