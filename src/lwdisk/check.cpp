// lwdisk check: the disk's tables against each other.
#include <map>

#include "docdisk/layout.h"
#include "docdisk/record_io.h"
#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {

std::string HeaderText(const uint8_t* unit) {
  std::string s;
  for (int i = 0; i < lw::unit::kData; ++i) s += (i ? " " : "") + Hex(unit[i], 2).substr(2);
  return s;
}

// The first `sectors` sectors of unit u of a document, in the text view.
std::vector<uint8_t> Unit(DiskSession& disk, const std::vector<uint8_t>& cylinders, int u, int sectors) {
  std::vector<uint8_t> view(static_cast<size_t>(sectors) * kRecordSize);
  ReadUnit(disk, cylinders.at(static_cast<size_t>(lw::UnitListEntry(u))), u, sectors, view.data());
  return view;
}

// The units of one document against its directory unit; adds the map bits
// its units make to `expected`. False when its units could not be told.
bool CheckUnits(DiskSession& disk, const DocumentRow& doc, std::vector<std::string>& faults,
                std::map<int, uint16_t>& expected) {
  const std::string who = "the document in slot " + std::to_string(doc.indexNumber);
  auto fault = [&](const std::string& what) { faults.push_back(who + ": " + what); };
  const auto& list = doc.entry.cylinders;
  std::vector<uint8_t> dir;
  try {
    dir = Unit(disk, list, lw::kDirectoryUnit, lw::directory::kSectors);
  } catch (const DiskError& e) {
    fault("its directory unit does not read: " + DiskErrorText(e));
    return false;
  }
  const UnitHeader dh = DecodeUnitHeader(dir.data());
  if (dh.type != lw::unit::kDirectoryType || dh.previous || dh.next || dh.zero) {
    fault("its directory unit has the header " + HeaderText(dir.data()));
    return false;
  }
  const int length = dh.length;
  const int last = (length + 6) / 4;
  if ((length + 6) % 4 != 0 || last < lw::kIUnit || last > lw::kLastUnit) {
    fault("its directory unit's length " + std::to_string(length) + " names no last unit");
    return false;
  }
  const size_t needed = static_cast<size_t>(lw::UnitListEntry(last)) + 1;
  if (needed > list.size()) {
    fault("its " + std::to_string(last) + " units need " + std::to_string(needed) +
          " cylinders, its cylinder list holds " + std::to_string(list.size()));
    return false;
  }
  for (size_t e = needed; e < list.size(); ++e)
    fault("it lists cylinder " + std::to_string(list[e]) + ", which holds none of its " + std::to_string(last) +
          " units");

  if (dir[lw::directory::kIEntry] != lw::directory::kEntryMark ||
      dir[lw::directory::kIEntry + 1] != lw::directory::kEntryKind)
    fault("its directory unit has no entry for the I unit");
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
      unit = Unit(disk, list, u, lw::kSectorsPerUnit);
    } catch (const DiskError& e) {
      fault(name + " does not read: " + DiskErrorText(e));
      continue;
    }
    const UnitHeader h = DecodeUnitHeader(unit.data());
    if (u == lw::kIUnit) {
      if (h.type != lw::unit::kIType || h.previous || h.next || h.length != lw::iunit::kLength || h.zero)
        fault(name + " has the header " + HeaderText(unit.data()));
      continue;
    }
    const int next = u < last ? u + 1 : 0;
    if (h.type != lw::unit::kTextType || h.zero)
      fault(name + " has the header " + HeaderText(unit.data()));
    else if (h.previous != u - 1)
      fault(name + " says it is unit " + std::to_string(h.previous + 1));
    else if (h.next != next)
      fault(name + " leads to unit " + std::to_string(h.next) + ", not " + std::to_string(next));
    else if (h.length > lw::kUnitSize - lw::unit::kData)
      fault(name + " says it holds " + std::to_string(h.length) + " bytes, more than a unit");
  }

  if (doc.kind != DocumentKind::Standard) {
    const int title = doc.entry.titleUnit;
    if (title < 1 || title > last)
      fault("its title unit " + std::to_string(title) + " is none of its units 1 to " + std::to_string(last));
  }
  for (int u = 1; u <= last; ++u) expected[list[lw::UnitListEntry(u)]] |= lw::UnitBit(u);
  return true;
}

std::vector<std::string> CheckDisk(DiskSession& disk) {
  std::vector<std::string> faults;
  Listing v;
  try {
    v = ReadListing(disk);
  } catch (const DiskError& e) {
    faults.push_back("the system cylinder does not read: " + DiskErrorText(e));
    return faults;
  }
  if (v.volume.documentCount != static_cast<int>(v.documents.size()))
    faults.push_back("the volume record counts " + std::to_string(v.volume.documentCount) +
                     " documents, the index holds " + std::to_string(v.documents.size()));
  for (const auto& d : v.documents)
    if (d.entry.indexNumber != d.indexNumber)
      faults.push_back("index slot " + std::to_string(d.indexNumber) + " holds a record with the index number " +
                       std::to_string(d.entry.indexNumber));

  const auto& word = v.map.word;
  if (word[lw::kSystemCylinder] == lw::map::kFree) faults.push_back("the cylinder map marks the system cylinder free");
  for (int c = 1; c <= kMapCylinders; ++c)
    if (word[c] & ~lw::kAllUnits)
      faults.push_back("the map word of cylinder " + std::to_string(c) + " (" + Hex(word[c], 4) +
                       ") has bits beyond unit 13");

  std::map<int, int> owner;          // cylinder -> slot
  std::map<int, uint16_t> expected;  // cylinder -> the bits its document's units make
  std::map<int, bool> told;          // cylinder -> its document's units are known
  for (const auto& d : v.documents) {
    const int slot = d.indexNumber;
    const std::string who = "the document in slot " + std::to_string(slot);
    if (d.entry.cylinders.empty()) {
      faults.push_back(who + " lists no cylinder");
      continue;
    }
    bool usable = true;
    for (int c : d.entry.cylinders) {
      if (c == lw::kSystemCylinder || c > lw::kLastCylinder) {
        faults.push_back(who + " lists cylinder " + std::to_string(c) +
                         (c == lw::kSystemCylinder ? ", the system cylinder" : ", which is not on the disk"));
        usable = false;
        continue;
      }
      auto [it, fresh] = owner.emplace(c, slot);
      if (!fresh)
        faults.push_back("cylinder " + std::to_string(c) +
                         (it->second == slot ? " appears twice in the cylinder list of the document in slot " +
                                                   std::to_string(slot)
                                             : " belongs to the documents in slots " + std::to_string(it->second) +
                                                   " and " + std::to_string(slot)));
    }
    if (!usable) continue;
    bool known = CheckUnits(disk, d, faults, expected);
    for (int c : d.entry.cylinders) told[c] = known;
  }

  for (int c = 1; c <= kMapCylinders; ++c) {
    auto o = owner.find(c);
    if (o == owner.end()) {
      // Cylinders 75 and 76 are the disk's own, carried through as they are.
      if (lw::IsDocumentCylinder(c) && word[c] != lw::map::kFree)
        faults.push_back("cylinder " + std::to_string(c) + " is marked in use (" + Hex(word[c], 4) +
                         ") but no document lists it");
      continue;
    }
    if (told[c] && word[c] != expected[c])
      faults.push_back("the map word of cylinder " + std::to_string(c) + " is " + Hex(word[c], 4) +
                       ", the units of the document in slot " + std::to_string(o->second) + " make " +
                       Hex(expected[c], 4));
  }
  return faults;
}

}  // namespace

int Check(const Options& opt, Output& o) {
  auto file = OpenImage(opt.files[0], opt);
  int status = 0;
  for (int d : DisksToRead(opt, *file)) {
    file->ChooseDisk(d);
    DiskSession disk;
    disk.device = &file->device();
    std::vector<std::string> faults = CheckDisk(disk);
    const std::string name = DiskName(*file);
    for (const auto& f : faults) o.out += name + ": " + f + "\n";
    if (faults.empty()) o.out += name + ": the tables agree\n";
    if (!faults.empty()) status = 1;
  }
  return status;
}

}  // namespace rovak::lwdisk
