/*
 * Reads the tables of a LANWORD disk in text view, checks them against one another and makes blank
 * disks. DiskReader sits underneath: it fetches and converts one sector at a time through buffers
 * it shares between calls, so results are handed out as copies. ReadVolume builds a VolumeInfo
 * from the volume record, the cylinder map and the used index slots. CheckDisk starts from that
 * result, follows the units of a document through CheckUnits, and compares the map bits those
 * units make with the map on the disk. BlankDisk goes the other way, from text view to sector
 * bytes.
 */
#include "lwdisk/lanword_disk.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "docdisk/codes.h"
#include "host/image/image_device.h"

namespace rovak::lwdisk {

namespace {

// `digits` counts only the hex digits, zero-padded, without the "0x": Hex(0x3F, 4) gives "0x003F".
std::string Hex(unsigned v, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%0*X", digits, v);
  return s;
}

std::string Address(int c, int h, int s) {
  return "cylinder " + std::to_string(c) + " head " + std::to_string(h) + " sector " + std::to_string(s);
}

// A document-text field in Shift-JIS: converted alone, so that the bytes
// before it cannot shift its pairs.
std::string DocumentText(const uint8_t* field, int length) {
  // A DriveState of its own keeps the conversion away from any reader's buffers. The output buffer
  // is a whole record, and only its first `length` bytes are returned, so `length` must not exceed
  // kRecordSize.
  DriveState drive;
  std::copy_n(field, length, drive.workBlock.begin());
  std::array<uint8_t, kRecordSize> sjis{};
  std::copy_n(field, length, sjis.begin());
  DocCodeToSjis(drive, 0, sjis.data());
  return std::string(sjis.begin(), sjis.begin() + length);
}

std::string SingleByteText(const uint8_t* field, int length) {
  return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(length));
}

// Three full-width digits, or -1.
int WideNumber(const uint8_t* field, int digits) {
  // Each digit takes two bytes, so 2 * `digits` bytes are read. The digits 0, 1, 2 run through 0
  // and 1 to 12. One wrong lead or digit byte rejects the whole field, which keeps -1 distinct
  // from a real 0.
  int value = 0;
  for (int i = 0; i < digits; ++i) {
    uint8_t lead = field[2 * i], digit = field[2 * i + 1];
    if (lead != lw::kWideDigitLead || digit < '0' || digit > '9') return -1;
    value = value * 10 + (digit - '0');
  }
  return value;
}

uint16_t MapWord(const Record& map, int cylinder) { return lw::map::Word(map.data(), cylinder); }

std::string HeaderText(const std::vector<uint8_t>& unit) {
  std::string s;
  // Hex puts "0x" before each byte and substr(2) takes it off again, leaving plain pairs separated
  // by blanks.
  for (int i = 0; i < lw::unit::kData; ++i) s += (i ? " " : "") + Hex(unit[i], 2).substr(2);
  return s;
}

// The units of one document against its directory unit; adds the map bits
// its units make to `expected`. False when its units could not be told.
bool CheckUnits(DiskReader& reader, const DocumentInfo& doc, std::vector<std::string>& faults,
                std::map<int, uint16_t>& expected) {
  const std::string who = "the document in slot " + std::to_string(doc.slot);
  auto fault = [&](const std::string& what) { faults.push_back(who + ": " + what); };
  const auto& list = doc.cylinders;
  // Every return of false comes before `expected` is touched, so a document whose units can't be
  // told adds no bits. Faults found after the unit count is settled are reported, but the result
  // is still true.
  std::vector<uint8_t> dir;
  try {
    dir = reader.Unit(list, lw::kDirectoryUnit, lw::directory::kSectors);
  } catch (const SectorError& e) {
    fault(std::string("its directory unit does not read: ") + e.what());
    return false;
  }
  // The header must be right before its length field is used, because that length alone decides
  // how many units are looked for below.
  if (dir[lw::unit::kType] != lw::unit::kDirectoryType || dir[lw::unit::kPrevious] || dir[lw::unit::kNext] ||
      dir[lw::unit::kZero]) {
    fault("its directory unit has the header " + HeaderText(dir));
    return false;
  }
  const int length = lw::unit::Length(dir.data());
  // A valid length is 4 * last - 6. Length 6 gives 12 / 4 = 3 as the last unit; length 7 gives 13,
  // which 4 does not divide, and is refused.
  const int last = (length + 6) / 4;
  if ((length + 6) % 4 != 0 || last < lw::kIUnit || last > lw::kLastUnit) {
    fault("its directory unit's length " + std::to_string(length) + " names no last unit");
    return false;
  }
  // UnitListEntry gives an index into the cylinder list, so the list must be one longer than the
  // last unit's entry. Without this test the reads below would run past the list, and `at` in
  // DiskReader::Unit would throw an exception that is not caught here.
  const size_t needed = static_cast<size_t>(lw::UnitListEntry(last)) + 1;
  if (needed > list.size()) {
    fault("its " + std::to_string(last) + " units need " + std::to_string(needed) +
          " cylinders, its cylinder list holds " + std::to_string(list.size()));
    return false;
  }
  // Surplus cylinders are faults but do not stop the check, since every unit can still be located.
  for (size_t e = needed; e < list.size(); ++e)
    fault("it lists cylinder " + std::to_string(list[e]) + ", which holds none of its " + std::to_string(last) +
          " units");

  if (dir[lw::directory::kIEntry] != lw::directory::kEntryMark ||
      dir[lw::directory::kIEntry + 1] != lw::directory::kEntryKind)
    fault("its directory unit has no entry for the I unit");
  // The loop stops at the first missing entry, so one damaged directory gives one line and not a
  // line for each unit after it.
  for (int u = lw::kFirstTextUnit; u <= last; ++u) {
    const uint8_t* e = dir.data() + lw::directory::EntryOffset(u);
    if (e[0] != lw::directory::kEntryMark || e[1] != u || e[2] != lw::directory::kEntryKind) {
      fault("its directory unit has no entry for unit " + std::to_string(u));
      break;
    }
  }

  for (int u = lw::kIUnit; u <= last; ++u) {
    const std::string name = u == lw::kIUnit ? "its I unit" : "its text unit " + std::to_string(u);
    std::vector<uint8_t> unit;
    try {
      // All sectors of the unit are read although only the header is examined, so that a bad
      // sector further in is reported too. A failed unit does not keep the next ones from being
      // checked.
      unit = reader.Unit(list, u, lw::kSectorsPerUnit);
    } catch (const SectorError& e) {
      fault(name + " does not read: " + e.what());
      continue;
    }
    if (u == lw::kIUnit) {
      if (unit[lw::unit::kType] != lw::unit::kIType || unit[lw::unit::kPrevious] || unit[lw::unit::kNext] ||
          lw::unit::Length(unit.data()) != lw::iunit::kLength || unit[lw::unit::kZero])
        fault(name + " has the header " + HeaderText(unit));
      continue;
    }
    // Text units form a chain: each names the unit before and the unit after it, and the last
    // names 0. With `last` 5, unit 4 must hold 3 and 5, and unit 5 must hold 4 and 0. The tests
    // are chained with else, so a unit gives one line at most.
    const int next = u < last ? u + 1 : 0;
    if (unit[lw::unit::kType] != lw::unit::kTextType || unit[lw::unit::kZero])
      fault(name + " has the header " + HeaderText(unit));
    else if (unit[lw::unit::kPrevious] != u - 1)
      fault(name + " says it is unit " + std::to_string(unit[lw::unit::kPrevious] + 1));
    else if (unit[lw::unit::kNext] != next)
      fault(name + " leads to unit " + std::to_string(unit[lw::unit::kNext]) + ", not " + std::to_string(next));
    else if (lw::unit::Length(unit.data()) > lw::kUnitSize - lw::unit::kData)
      fault(name + " says it holds " + std::to_string(lw::unit::Length(unit.data())) + " bytes, more than a unit");
  }

  // Only documents of a kind other than Standard are held to a title unit; ReadVolume follows the
  // same distinction when it looks for the title.
  if (doc.kind != DocumentKind::Standard) {
    int title = doc.record[lw::entry::kTitleUnit];
    if (title < 1 || title > last)
      fault("its title unit " + std::to_string(title) + " is none of its units 1 to " + std::to_string(last));
  }
  // Bits are joined with OR because units whose list entry is the same share one map word. Units
  // that did not read still count, as the directory says they exist.
  for (int u = 1; u <= last; ++u) expected[list[lw::UnitListEntry(u)]] |= lw::UnitBit(u);
  return true;
}

}  // namespace

SectorError::SectorError(int cylinder, int head, int sector, uint8_t status)
    : std::runtime_error(Address(cylinder, head, sector) + " gives status " + Hex(status, 2)) {}

std::vector<uint8_t> DiskReader::Sector(int cylinder, int head, int sector) {
  // The density of the track sets how many bytes are requested, so it must be known before the
  // read.
  Density density = TrackDensity(cylinder, head);
  const int bytes = SectorBytes(density);
  std::span<uint8_t> data(drive_.sectorBuffer.data(), static_cast<size_t>(bytes));
  uint8_t status = disk_.Read({cylinder, head, sector}, density, data);
  // A sector with a deleted mark still delivers its data and is accepted; any other status ends
  // the read before the conversion.
  if (status != status::kOk && status != status::kOkDeletedMark) throw SectorError(cylinder, head, sector, status);
  // The view has to point at the work block before the conversion, since the result is taken from
  // there. The returned vector is a copy, because the next read reuses both buffers.
  drive_.view = drive_.workBlock.data();
  DiskToView(drive_, 0, bytes);
  return std::vector<uint8_t>(drive_.workBlock.begin(), drive_.workBlock.begin() + bytes);
}

Record DiskReader::RecordAt(int cylinder, lw::SectorPlace at) {
  std::vector<uint8_t> v = Sector(cylinder, at.head, at.sector);
  Record r{};
  // The smaller of the two sizes is copied, so a sector shorter than a record leaves the rest of
  // the record zero.
  std::copy_n(v.begin(), std::min(v.size(), r.size()), r.begin());
  return r;
}

std::vector<uint8_t> DiskReader::Unit(const std::vector<int>& cylinders, int u, int sectors) {
  // `at` throws std::out_of_range, not SectorError, when the list is too short for unit `u`.
  // Callers that handle only SectorError must test the list size first.
  const int cylinder = cylinders.at(static_cast<size_t>(lw::UnitListEntry(u)));
  std::vector<uint8_t> out;
  for (int i = 0; i < sectors; ++i) {
    // The place is worked out anew for each sector, as head and sector both follow from the
    // running linear number; the cylinder stays the same for the whole unit.
    lw::SectorPlace at = lw::LinearSector(lw::UnitFirstLinearSector(u) + i);
    std::vector<uint8_t> s = Sector(cylinder, at.head, at.sector);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

VolumeInfo ReadVolume(DiskReader& reader) {
  namespace e = lw::entry;
  VolumeInfo v;
  v.volume = reader.RecordAt(lw::kSystemCylinder, lw::kVolumeRecordPlace);
  v.name = SingleByteText(v.volume.data() + lw::volume::kName, lw::volume::kNameSize);
  v.documentCount = v.volume[lw::volume::kDocumentCount];
  v.map = reader.RecordAt(lw::kSystemCylinder, lw::kCylinderMapPlace);
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    Record r = reader.RecordAt(lw::kSystemCylinder, lw::IndexSlotPlace(p));
    // Index number 0 marks an unused slot. The slot number is kept apart from the index number so
    // that CheckDisk can compare the two.
    if (r[e::kIndexNumber] == 0) continue;
    DocumentInfo d;
    d.slot = p;
    d.indexNumber = r[e::kIndexNumber];
    d.kind = lw::KindOf(r);
    d.id = SingleByteText(r.data() + e::kDocumentId, e::kDocumentIdSize);
    d.title = DocumentText(r.data() + e::kTitle, e::kTitleSize);
    d.paper = DocumentText(r.data() + e::kPaperAgain, e::kPaperSize + e::kOrientationSize);
    d.pages = WideNumber(r.data() + e::kPageCount, 3);
    d.date = SingleByteText(r.data() + e::kDate, e::kDateSize);
    // The list starts at an offset that depends on the kind and ends at the first zero byte or at
    // the end of the record. The bytes 5, 6, 7, 0 give three cylinders.
    for (int i = lw::Kind(d.kind).cylinderList; i < kRecordSize && r[i] != 0; ++i) d.cylinders.push_back(r[i]);
    d.record = r;
    // A free document's title opens its title unit.
    int titleUnit = r[e::kTitleUnit];
    // The size test keeps a bad title unit number from reaching `at` in DiskReader::Unit, whose
    // exception the catch below would not stop.
    if (d.kind != DocumentKind::Standard && titleUnit != 0 &&
        static_cast<size_t>(lw::UnitListEntry(titleUnit)) < d.cylinders.size()) {
      try {
        // One sector is enough, because the title starts directly behind the unit header.
        std::vector<uint8_t> unit = reader.Unit(d.cylinders, titleUnit, 1);
        d.title = DocumentText(unit.data() + lw::unit::kData, e::kTitleSize);
      } catch (const SectorError&) {
        // The record's own title stands; the check reports the unit.
      }
    }
    v.documents.push_back(std::move(d));
  }
  return v;
}

std::vector<std::string> CheckDisk(DiskReader& reader) {
  std::vector<std::string> faults;
  VolumeInfo v;
  try {
    v = ReadVolume(reader);
  } catch (const SectorError& e) {
    // Without the system cylinder's tables there is nothing to compare, so this is the only fault
    // returned.
    faults.push_back(std::string("the system cylinder does not read: ") + e.what());
    return faults;
  }
  if (v.documentCount != static_cast<int>(v.documents.size()))
    faults.push_back("the volume record counts " + std::to_string(v.documentCount) + " documents, the index holds " +
                     std::to_string(v.documents.size()));
  for (const auto& d : v.documents)
    if (d.indexNumber != d.slot)
      faults.push_back("index slot " + std::to_string(d.slot) + " holds a record with the index number " +
                       std::to_string(d.indexNumber));

  if (MapWord(v.map, lw::kSystemCylinder) == lw::map::kFree)
    faults.push_back("the cylinder map marks the system cylinder free");
  for (int c = 1; c <= kMapCylinders; ++c)
    if (MapWord(v.map, c) & ~lw::kAllUnits)
      faults.push_back("the map word of cylinder " + std::to_string(c) + " (" + Hex(MapWord(v.map, c), 4) +
                       ") has bits beyond unit 13");

  std::map<int, int> owner;            // cylinder -> slot
  std::map<int, uint16_t> expected;    // cylinder -> the bits its document's units make
  std::map<int, bool> told;            // cylinder -> its document's units are known
  for (const auto& d : v.documents) {
    const std::string who = "the document in slot " + std::to_string(d.slot);
    if (d.cylinders.empty()) {
      faults.push_back(who + " lists no cylinder");
      continue;
    }
    bool usable = true;
    for (int c : d.cylinders) {
      if (c == lw::kSystemCylinder || c > lw::kLastCylinder) {
        faults.push_back(who + " lists cylinder " + std::to_string(c) +
                         (c == lw::kSystemCylinder ? ", the system cylinder" : ", which is not on the disk"));
        usable = false;
        continue;
      }
      // emplace keeps the first owner. If slots 2 and 5 both list cylinder 12, it stays with slot
      // 2 and the line names both; a repeat within one list finds its own slot and gets the other
      // wording.
      auto [it, fresh] = owner.emplace(c, d.slot);
      if (!fresh)
        faults.push_back("cylinder " + std::to_string(c) +
                         (it->second == d.slot ? " appears twice in the cylinder list of the document in slot " +
                                                     std::to_string(d.slot)
                                               : " belongs to the documents in slots " + std::to_string(it->second) +
                                                     " and " + std::to_string(d.slot)));
    }
    // A list with an impossible cylinder is not followed to its units. Its valid cylinders stay in
    // `owner`, so they are not reported below as used by nobody.
    if (!usable) continue;
    bool known = CheckUnits(reader, d, faults, expected);
    for (int c : d.cylinders) told[c] = known;
  }

  for (int c = 1; c <= kMapCylinders; ++c) {
    uint16_t word = MapWord(v.map, c);
    auto o = owner.find(c);
    if (o == owner.end()) {
      // Cylinders 75 and 76 are the disk's own, carried through as they are.
      if (lw::IsDocumentCylinder(c) && word != lw::map::kFree)
        faults.push_back("cylinder " + std::to_string(c) + " is marked in use (" + Hex(word, 4) +
                         ") but no document lists it");
      continue;
    }
    // The map word is judged only where the units were told; otherwise an unreadable directory
    // would cause a second, misleading fault for each cylinder. A listed cylinder that holds no
    // unit has no entry in `expected`, which then gives 0.
    if (told[c] && word != expected[c])
      faults.push_back("the map word of cylinder " + std::to_string(c) + " is " + Hex(word, 4) +
                       ", the units of the document in slot " + std::to_string(o->second) + " make " +
                       Hex(expected[c], 4));
  }
  return faults;
}

DiskImage BlankDisk(const std::string& name) {
  DiskImage image = FormattedImage();
  DriveState drive;
  // Takes a record in text view, converts it to disk bytes and replaces the data of the sector
  // with that number. The track must exist in the image, as the formatted image provides it.
  auto put = [&](lw::SectorPlace at, const Record& view) {
    ImageTrack* track = FindTrack(image, lw::kSystemCylinder, at.head);
    for (auto& s : track->sectors)
      if (s.r == at.sector) {
        std::copy(view.begin(), view.end(), drive.workBlock.begin());
        drive.view = drive.workBlock.data();
        ViewToDisk(drive, 0, kRecordSize);
        s.data.assign(drive.sectorBuffer.begin(), drive.sectorBuffer.begin() + kRecordSize);
      }
  };
  // The whole system cylinder is cleared first, and the volume record and map are written over it
  // afterwards; the other order would wipe them. Cleared index slots have index number 0, which
  // ReadVolume takes as unused.
  for (int h = 0; h < lw::kHeads; ++h)
    for (int s = 1; s <= lw::kSectorsPerTrack; ++s) put({static_cast<uint16_t>(h), static_cast<uint16_t>(s)}, {});
  Record volume{};
  // Blanks go in first, so a short name is padded to the field's width; a longer one is cut.
  std::fill_n(volume.begin() + lw::volume::kName, lw::volume::kNameSize, ' ');
  std::copy_n(name.begin(), std::min<size_t>(name.size(), lw::volume::kNameSize), volume.begin() + lw::volume::kName);
  put(lw::kVolumeRecordPlace, volume);
  Record map{};
  // Map words are stored high byte first.
  map[lw::map::WordOffset(lw::kSystemCylinder)] = lw::kAllUnits >> 8;
  map[lw::map::WordOffset(lw::kSystemCylinder) + 1] = lw::kAllUnits & 0xFF;
  put(lw::kCylinderMapPlace, map);
  return image;
}

std::string PrintableSjis(const std::string& sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (IsSjisLead(b) && i + 1 < sjis.size() && IsSjisTrail(static_cast<uint8_t>(sjis[i + 1]))) {
      // The increment inside the call steps over the trail byte, so it is not examined again as a
      // character.
      out += sjis.substr(i++, 2);
    } else if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
      out += static_cast<char>(b);
    } else {
      // A lead byte without a valid trail is replaced alone and the byte after it is judged by
      // itself: 0x82 0x20 gives "?" and a blank, and 0x82 at the very end gives "?".
      out += '?';
    }
  }
  return out;
}

}  // namespace rovak::lwdisk
