/*
 * Builds disk images with documents in memory, reads them back and compares them. Callers speak of
 * units and text-view bytes: UnitSectors turns a unit into four sectors, and PutRecord and
 * SectorView convert between the text view and the EBCDIC bytes a sector holds. LanwordImage lays
 * down a pattern first and puts the volume record, map, index and units over it, so that a stray
 * write shows as a changed pattern. DiskRun joins such an image to a run of the program.
 */
#include "support/lanword_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "driver/program.h"
#include "base/charset.h"
#include "image/codecs.h"

namespace rovak::test {

namespace {
// Throws when the track or the sector is absent, so a wrong address stops the test here and
// callers need not check the result.
ImageSector& SectorOf(DiskImage& image, int c, int h, int s) {
  ImageTrack* t = FindTrack(image, c, h);
  if (t)
    for (auto& sec : t->sectors)
      if (sec.r == s) return sec;
  throw std::logic_error("no sector " + ToString({c, h, s}));
}

// Shares the lookup above through a const_cast; the lookup changes nothing, and the result is
// const again.
const ImageSector& SectorOf(const DiskImage& image, int c, int h, int s) {
  return SectorOf(const_cast<DiskImage&>(image), c, h, s);
}

// Full-width text in the text view: Shift-JIS pairs turned into document code.
std::vector<uint8_t> DocText(const std::string& utf8) {
  // The conversion works in place, so the result has as many bytes as the Shift-JIS text, two for
  // each full-width character.
  std::string sjis = Sjis(utf8);
  std::vector<uint8_t> v(sjis.begin(), sjis.end());
  SjisToDocCode(v.data(), static_cast<int>(v.size()));
  return v;
}

void Put(uint8_t* at, const std::vector<uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), at); }

// Fills from the last digit backwards, two bytes a digit, with zeros in front: 36 in 3 digits
// gives 0, 3, 6. Digits that do not fit are dropped at the high end, so 1234 in 3 digits gives 2,
// 3, 4.
void PutWideDigits(uint8_t* at, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i, value /= 10) {
    at[2 * i] = lw::kWideDigitLead;
    at[2 * i + 1] = static_cast<uint8_t>('0' + value % 10);
  }
}

void PutCode(uint8_t* at, uint16_t jis) {
  at[0] = RowToLead(static_cast<uint8_t>(jis >> 8));
  at[1] = static_cast<uint8_t>(jis);
}

// A unit's text view written to its four sectors.
void PutUnit(DiskImage& image, int cylinder, int position, const std::vector<uint8_t>& view, int sectors = 4) {
  // `view` must hold 256 bytes for each sector written. With fewer than four sectors, the rest of
  // the unit keeps what it held.
  auto places = UnitSectors(cylinder, position);
  for (int i = 0; i < sectors; ++i) {
    Record r{};
    std::copy_n(view.begin() + 256 * i, 256, r.begin());
    PutRecord(image, places[i].cylinder, places[i].head, places[i].sector, r);
  }
}

std::vector<uint8_t> DirectoryUnit(int units) {
  std::vector<uint8_t> v(kDirectoryUnitSize * 2, lw::directory::kFill);
  v[0] = lw::unit::kDirectoryType;
  v[1] = v[2] = v[5] = 0;
  int length = lw::directory::Length(units);
  v[3] = static_cast<uint8_t>(length);
  v[4] = static_cast<uint8_t>(length >> 8);
  v[6] = lw::directory::kEntryMark;
  v[7] = lw::directory::kEntryKind;
  for (int u = lw::kFirstTextUnit; u <= units; ++u) {
    uint8_t* e = v.data() + lw::directory::EntryOffset(u);
    e[0] = lw::directory::kEntryMark;
    e[1] = static_cast<uint8_t>(u);
    e[2] = lw::directory::kEntryKind;
    e[3] = 1;
  }
  return v;
}

std::vector<uint8_t> IUnit() {
  std::vector<uint8_t> v(lw::kUnitSize);
  v[0] = lw::unit::kIType;
  v[3] = 0xFA;
  v[4] = 0x03;
  // This pair is the full-width blank in document code, the same one that pads titles.
  for (int i = lw::unit::kData; i < lw::kUnitSize; i += 2) v[i] = 0x60, v[i + 1] = 0x21;
  return v;
}

// Gives unit `u` its links and its text. In a document of 3 units, unit 3 points back to 2 and has
// 0 as its next unit, which ends the chain. Text other than a title is a line start, two
// characters and the unit number in two wide digits, 2 + 4 + 4 = 10 bytes, so the content tells
// which unit it came from.
std::vector<uint8_t> TextUnit(const FixtureDocument& d, int u) {
  std::vector<uint8_t> v(lw::kUnitSize, 0x20);
  v[lw::unit::kType] = lw::unit::kTextType;
  v[lw::unit::kPrevious] = static_cast<uint8_t>(u - 1);
  v[lw::unit::kNext] = static_cast<uint8_t>(u == d.units ? 0 : u + 1);
  v[lw::unit::kZero] = 0;
  std::vector<uint8_t> text;
  if (d.kind != DocumentKind::Standard && u == d.titleUnit) {
    text = DocText(d.titleText);
  } else {
    text.resize(2);
    PutCode(text.data(), LineStartCode);
    std::vector<uint8_t> body = DocText("本文");
    text.insert(text.end(), body.begin(), body.end());
    text.resize(text.size() + 4);
    PutWideDigits(text.data() + text.size() - 4, u % 100, 2);
  }
  Put(v.data() + lw::unit::kData, text);
  // The upper length byte stays 0, so a title text must be shorter than 256 bytes.
  v[lw::unit::kLength] = static_cast<uint8_t>(text.size());
  v[lw::unit::kLength + 1] = 0;
  return v;
}

Record IndexRecord(const FixtureDocument& d, const std::string& volumeName) {
  namespace e = lw::entry;
  Record r{};
  r.fill(0);
  r[e::kIndexNumber] = static_cast<uint8_t>(d.indexByte >= 0 ? d.indexByte : d.slot);
  r[e::kNotInterpreted] = d.keptByte;
  std::string title = d.title;
  std::vector<uint8_t> t = DocText(title);
  t.resize(e::kTitleSize);
  // Pads by whole pairs: the default title takes 4 bytes, so blanks start at byte 4. A title
  // longer than the field has already been cut by the resize.
  for (size_t i = DocText(title).size(); i + 1 < t.size(); i += 2) t[i] = 0x60, t[i + 1] = 0x21;
  Put(r.data() + e::kTitle, t);
  std::memset(r.data() + e::kBlank2A, 0x20, 2);
  r[e::kConst2C] = 0x31;
  Put(r.data() + e::kWideBlank2D, {0x60, 0x21});
  std::memset(r.data() + e::kFreeMark, 0x20, 5);
  if (d.kind == DocumentKind::Free) r[e::kFreeMark] = e::kFreeFormatMark;
  if (d.kind == DocumentKind::Free7) r[e::kFree7Mark] = e::kFreeFormatMark;
  Put(r.data() + e::kConst34, DocText("０１"));
  const char* papers[] = {"Ａ４", "Ｂ４", "Ｂ５"};
  // Sizes outside 1 to 3 are drawn to the nearest of them.
  std::vector<uint8_t> paper = DocText(papers[std::clamp(d.paperSize, 1, 3) - 1]);
  Put(r.data() + e::kPaper, paper);
  Put(r.data() + e::kPaperAgain, paper);
  Put(r.data() + e::kOrientation, DocText(d.orientation == 1 ? "縦" : "横"));
  Put(r.data() + e::kWideBlank42, {0x60, 0x21});
  PutWideDigits(r.data() + e::kPageCount, d.pageCount, 3);
  std::memcpy(r.data() + e::kConst4A, "003", 3);
  std::memcpy(r.data() + e::kDate, "091224", 6);
  std::memcpy(r.data() + e::kDateAgain, "091224", 6);
  std::memset(r.data() + e::kZeros5A, '0', 10);
  char id[16];
  // Makes ten characters: slot 3 on volume ABCD gives ABCD000003. A shorter name is padded with
  // blanks and a longer one cut, so the ten bytes copied next stop before the closing NUL.
  std::snprintf(id, sizeof id, "%-4.4s0000%02d", volumeName.c_str(), d.slot % 100);
  std::memcpy(r.data() + e::kDocumentId, id, 10);
  Put(r.data() + e::kWideBlanks6E, DocText("　　　　"));
  PutWideDigits(r.data() + e::kCharsPerLine, d.charsPerLine, 3);
  Put(r.data() + e::kWritingDirection, DocText(d.direction == 1 ? "横書" : "縦書"));
  PutWideDigits(r.data() + e::kOne80, 1, 1);
  PutWideDigits(r.data() + e::kOne82, 1, 1);
  PutWideDigits(r.data() + e::kLinesPerPage, d.linesPerPage, 2);
  PutWideDigits(r.data() + e::kOne8A, 1, 1);
  PutWideDigits(r.data() + e::kZeros8C, 0, 2);
  Put(r.data() + e::kBlanks90, DocText("　　"));
  PutWideDigits(r.data() + e::kLeftMargin, d.leftMargin, 2);
  PutWideDigits(r.data() + e::kTopMargin, d.topMargin, 2);
  r[e::kConst9C] = 1;
  r[e::kConstA0] = 0x80;
  r[e::kConstB0] = 1;
  // Bytes the writer never reads but must set; the fixture marks them.
  r[0xC0] = 0x77;
  if (d.kind != DocumentKind::Standard) r[e::kTitleUnit] = static_cast<uint8_t>(d.titleUnit);
  int list = d.kind == DocumentKind::Free7 ? e::kCylinderListFree7 : e::kCylinderList;
  if (d.kind == DocumentKind::Free7) r[e::kCylinderList] = 0x07;  // not a cylinder of a free-7 list
  // `listedCylinders` changes the record alone. The map and the units still go by `cylinders`, so
  // the two can be made to disagree.
  const std::vector<int>& listed = d.listedCylinders.empty() ? d.cylinders : d.listedCylinders;
  for (size_t i = 0; i < listed.size() && list + i < r.size(); ++i) r[list + i] = static_cast<uint8_t>(listed[i]);
  return r;
}

// Neighbouring bytes and sectors get different values, so a shifted copy shows: on cylinder 2,
// head 0, sector 1 starts with 62 + 0 + 7 = 69 and sector 2 with 76. Sums wrap at 256.
uint8_t PatternByte(int c, int h, int s, int i) { return static_cast<uint8_t>(c * 31 + h * 17 + s * 7 + i); }
}  // namespace

std::string ToString(const Address& a) {
  return "c" + std::to_string(a.cylinder) + " h" + std::to_string(a.head) + " s" + std::to_string(a.sector);
}

std::vector<Address> UnitSectors(int cylinder, int position) {
  std::vector<Address> out;
  // Positions count from 1 and take four sectors in a row: position 1 is linear sectors 1 to 4,
  // position 13 is 49 to 52.
  for (int n = 4 * position - 3; n <= 4 * position; ++n) {
    lw::SectorPlace p = lw::LinearSector(n);
    out.push_back({cylinder, p.head, p.sector});
  }
  return out;
}

void PutRecord(DiskImage& image, int cylinder, int head, int sector, const Record& view) {
  ImageSector& s = SectorOf(image, cylinder, head, sector);
  // A 128-byte sector is refused, as the record would run past its end.
  if (s.data.size() != view.size()) throw std::logic_error("not a 256-byte sector");
  for (size_t i = 0; i < view.size(); ++i) s.data[i] = AsciiToEbcdic[view[i]];
  // An image read from a file carries the edit into its file as a write would.
  if (image.file) s.written = true;
}

std::vector<uint8_t> SectorView(const DiskImage& image, int cylinder, int head, int sector) {
  std::span<const uint8_t> data = SectorOf(image, cylinder, head, sector).data;
  std::vector<uint8_t> v(data.begin(), data.end());
  for (auto& b : v) b = EbcdicToAscii[b];
  return v;
}

Record RecordView(const DiskImage& image, int cylinder, int head, int sector) {
  std::vector<uint8_t> v = SectorView(image, cylinder, head, sector);
  // A 128-byte sector fills the first half, and the rest of the record stays 0.
  Record r{};
  std::copy_n(v.begin(), std::min(v.size(), r.size()), r.begin());
  return r;
}

Record IndexRecordView(const DiskImage& image, int slot) {
  lw::SectorPlace p = lw::IndexSlotPlace(slot);
  return RecordView(image, lw::kSystemCylinder, p.head, p.sector);
}

std::vector<uint8_t> UnitView(const DiskImage& image, int cylinder, int position) {
  std::vector<uint8_t> out;
  for (const Address& a : UnitSectors(cylinder, position)) {
    auto v = SectorView(image, a.cylinder, a.head, a.sector);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// `edit` works on a copy, and the image changes only after it returns. It must leave at least 1024
// bytes in the vector, because four whole sectors are written from it.
void EditUnit(DiskImage& image, int cylinder, int position, const std::function<void(std::vector<uint8_t>&)>& edit) {
  std::vector<uint8_t> unit = UnitView(image, cylinder, position);
  edit(unit);
  PutUnit(image, cylinder, position, unit);
}

uint16_t MapWord(const DiskImage& image, int cylinder) {
  Record m = RecordView(image, lw::kSystemCylinder, lw::kCylinderMapPlace.head, lw::kCylinderMapPlace.sector);
  int at = lw::map::WordOffset(cylinder);
  // Map words lie high byte first, unlike the length fields of units.
  return static_cast<uint16_t>(m[at] << 8 | m[at + 1]);
}

int DocumentCount(const DiskImage& image) {
  return RecordView(image, lw::kSystemCylinder, 0, 1)[lw::volume::kDocumentCount];
}

DiskImage LanwordImage(const FixtureDisk& disk) {
  DiskImage image = FormattedImage();
  // These bytes go into the sectors without code conversion, so the text view shows them
  // translated.
  for (auto& t : image.tracks)
    for (auto& s : t.sectors)
      for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = PatternByte(t.cylinder, t.head, s.r, int(i));

  // Map words: the system cylinder in use, then each document's units.
  std::array<uint16_t, kMapCylinders + 1> word{};
  word[lw::kSystemCylinder] = lw::kAllUnits;
  for (const FixtureDocument& d : disk.documents) {
    // With 13 units to a cylinder, 20 units need two cylinders. Fewer than 3 units would leave no
    // text unit.
    if (d.units > lw::kUnitsPerCylinder * int(d.cylinders.size()) || d.units < lw::kFirstTextUnit)
      throw std::logic_error("a fixture document's units do not fit its cylinders");
    // Or-ing gathers the units of one cylinder in one word: of 20 units on cylinders 5 and 6,
    // units 1 to 13 mark 5 and units 14 to 20 mark 6.
    for (int u = 1; u <= d.units; ++u) word[d.cylinders[lw::UnitListEntry(u)]] |= lw::UnitBit(u);
  }
  // Only words that are still 0 change, so those of the documents stay as they are.
  if (disk.noFreeCylinder)
    for (int c = lw::kFirstDocumentCylinder; c <= lw::kLastDocumentCylinder; ++c)
      if (word[c] == 0) word[c] = 0x1000;
  // Comes last and replaces the whole word, so a test can override what the documents or
  // `noFreeCylinder` set. The cylinder must lie within the map.
  for (auto [c, w] : disk.mapWords) word[c] = w;

  // Starts from the pattern already in the sector, so bytes not set below keep it.
  Record volume = RecordView(image, lw::kSystemCylinder, 0, 1);
  int count = disk.documentCount >= 0 ? disk.documentCount : int(disk.documents.size());
  volume[lw::volume::kDocumentCount] = static_cast<uint8_t>(count);
  volume[lw::volume::kDocumentCountCopy] = static_cast<uint8_t>(count);
  // A short name is filled up with 0 bytes here, while IndexRecord pads it with blanks.
  for (int i = 0; i < lw::volume::kNameSize; ++i)
    volume[lw::volume::kName + i] = i < int(disk.volumeName.size()) ? uint8_t(disk.volumeName[i]) : 0;
  PutRecord(image, lw::kSystemCylinder, 0, 1, volume);

  Record map = RecordView(image, lw::kSystemCylinder, 0, 2);
  for (int c = 1; c <= kMapCylinders; ++c) {
    map[lw::map::WordOffset(c)] = static_cast<uint8_t>(word[c] >> 8);
    map[lw::map::WordOffset(c) + 1] = static_cast<uint8_t>(word[c]);
  }
  PutRecord(image, lw::kSystemCylinder, 0, 2, map);
  if (disk.zeroedMap) {
    // Clears the stored bytes themselves, where PutRecord would pass them through the code table.
    // Done any earlier, the map words would cover the zeros.
    const std::span<uint8_t> bytes = SectorOf(image, lw::kSystemCylinder, 0, 2).data;
    std::fill(bytes.begin(), bytes.end(), 0);
  }

  // Frees each slot through its number byte alone; the other bytes keep the pattern. This must
  // come before the documents are placed, or it would wipe the numbers in their records.
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    lw::SectorPlace at = lw::IndexSlotPlace(p);
    Record free = RecordView(image, lw::kSystemCylinder, at.head, at.sector);
    free[lw::entry::kIndexNumber] = 0;
    PutRecord(image, lw::kSystemCylinder, at.head, at.sector, free);
  }

  for (const FixtureDocument& d : disk.documents) {
    lw::SectorPlace at = lw::IndexSlotPlace(d.slot);
    PutRecord(image, lw::kSystemCylinder, at.head, at.sector, IndexRecord(d, disk.volumeName));
    if (!d.standardUnits) {
      // The title unit gets the usual links, though the units they name are not written.
      const int b = d.titleUnit;
      PutUnit(image, d.cylinders[lw::UnitListEntry(b)], lw::UnitPosition(b), TextUnit(d, b));
      continue;
    }
    PutUnit(image, d.cylinders[0], 1, DirectoryUnit(d.units), lw::directory::kSectors);
    PutUnit(image, d.cylinders[0], 2, IUnit());
    for (int u = lw::kFirstTextUnit; u <= d.units; ++u)
      PutUnit(image, d.cylinders[lw::UnitListEntry(u)], lw::UnitPosition(u), TextUnit(d, u));
  }
  return image;
}

// The run keeps pointers to this object's device, so a DiskRun must stay where it was built. It
// starts with an empty text, the end mark being the first byte.
DiskRun::DiskRun(DiskImage image, std::string keys) : console(std::move(keys)), device(std::move(image)) {
  run.units[0] = &device;
  run.disk.device = &device;
  run.disk.drive.driveUnit = 0;
  run.textBuffer = std::make_unique<uint8_t[]>(kTextBufferSize);
  SetText("");
}

int DiskRun::RunToEnd(const std::vector<std::string>& args) {
  // The program brings a text buffer of its own, so the constructor's is released first. A
  // ProgramEnd counts as an ordinary end and yields its status; other exceptions reach the test.
  run.textBuffer.reset();
  try {
    return RunProgram(run, args);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

void DiskRun::SetText(const std::string& sjis) {
  // One byte is kept for the end mark, so the longest text is kTextBufferSize - 1 bytes.
  if (sjis.size() >= kTextBufferSize) throw std::logic_error("text too long for TextBuffer");
  std::copy(sjis.begin(), sjis.end(), run.TextBuffer());
  run.TextBuffer()[sjis.size()] = EndOfTextMark;
}

std::string WriteRawImage(const TempDir& dir, const std::string& name, const DiskImage& image) {
  return dir.Write(name, FileOf(CodecOf(ImageFormat::Raw), image));
}

DiskImage ReadRawImage(const std::string& path) { return Decode(ImageFormat::Raw, ReadFile(path)); }

// Walks the sectors of `before`; one that `after` lacks makes SectorOf throw.
std::set<Address> DifferingSectors(const DiskImage& before, const DiskImage& after) {
  std::set<Address> out;
  for (const auto& t : before.tracks)
    for (const auto& s : t.sectors) {
      const ImageSector& other = SectorOf(after, t.cylinder, t.head, s.r);
      if (!std::ranges::equal(other.data, s.data)) out.insert({t.cylinder, t.head, s.r});
    }
  return out;
}

// Takes in every sector of a cylinder, whether a unit uses it or not, and goes by `cylinders`, not
// by the list in the record.
std::set<Address> HeldSectors(const FixtureDocument& d) {
  const lw::SectorPlace slot = lw::IndexSlotPlace(d.slot);
  std::set<Address> out = {{lw::kSystemCylinder, slot.head, slot.sector}};
  for (int c : d.cylinders)
    for (int n = 1; n <= lw::kSectorsPerCylinder; ++n) {
      const lw::SectorPlace at = lw::LinearSector(n);
      out.insert({c, at.head, at.sector});
    }
  return out;
}

// Goes by the flag, not the content. PutRecord sets it too on an image read from a file, so such
// edits are counted here.
std::set<Address> WrittenSectors(const DiskImage& image) {
  std::set<Address> out;
  for (const auto& t : image.tracks)
    for (const auto& s : t.sectors)
      if (s.written) out.insert({t.cylinder, t.head, s.r});
  return out;
}

}  // namespace rovak::test
