// lwdisk check: the disk's tables against each other.
#include <algorithm>
#include <array>
#include <map>

#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/record_io.h"
#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {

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
  const std::string who = "the document in slot " + std::to_string(doc.slot);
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
    fault("its directory unit has the header " + UnitHeaderText(dir.data()));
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
        fault(name + " has the header " + UnitHeaderText(unit.data()));
      continue;
    }
    const int next = u < last ? u + 1 : 0;
    if (h.type != lw::unit::kTextType || h.zero)
      fault(name + " has the header " + UnitHeaderText(unit.data()));
    else if (h.previous != u - 1)
      fault(name + " says it is unit " + std::to_string(h.previous + 1));
    else if (h.next != next)
      fault(name + " leads to unit " + std::to_string(h.next) + ", not " + std::to_string(next));
    else if (h.length > lw::kUnitSize - lw::unit::kData)
      fault(name + " says it holds " + std::to_string(h.length) + " bytes, more than a unit");
  }

  for (int u = 1; u <= last; ++u) expected[list[lw::UnitListEntry(u)]] |= lw::UnitBit(u);
  return true;
}

// What the check found, and what a repair needs of it.
struct Findings {
  std::vector<std::string> faults;
  bool read = false;                 // the system cylinder read
  int documents = 0;                 // used index records
  std::vector<std::string> doubleClaims;  // cylinders two documents list
  std::map<int, uint16_t> expected;  // cylinder -> the bits its document's units make
  std::map<int, bool> told;          // listed cylinder -> its document's units are known
};

// A free or free-7 document's units are not laid out as a standard one's: it
// is judged only by what holds for every document, its cylinders and their map words.
Findings CheckDisk(DiskSession& disk) {
  Findings f;
  auto& faults = f.faults;
  Listing v;
  try {
    v = ReadListing(disk);
  } catch (const DiskError& e) {
    faults.push_back("the system cylinder does not read: " + DiskErrorText(e));
    return f;
  }
  f.read = true;
  f.documents = static_cast<int>(v.documents.size());
  if (v.volume.documentCount != f.documents)
    faults.push_back("the volume record counts " + std::to_string(v.volume.documentCount) +
                     " documents, the index holds " + std::to_string(v.documents.size()));
  for (const auto& d : v.documents)
    if (d.entry.storedNumber != d.slot)
      faults.push_back("index slot " + std::to_string(d.slot) + " holds a record with the index number " +
                       std::to_string(d.entry.storedNumber));

  const auto& word = v.map.word;
  if (word[lw::kSystemCylinder] == lw::map::kFree) faults.push_back("the cylinder map marks the system cylinder free");
  for (int c = 1; c <= kMapCylinders; ++c)
    if (word[c] & ~lw::kAllUnits)
      faults.push_back("the map word of cylinder " + std::to_string(c) + " (" + Hex(word[c], 4) +
                       ") has bits beyond unit 13");

  std::map<int, int> owner;  // cylinder -> slot
  for (const auto& d : v.documents) {
    const int slot = d.slot;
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
      if (fresh) {
        f.told[c] = false;
      } else if (it->second == slot) {
        faults.push_back("cylinder " + std::to_string(c) + " appears twice in the cylinder list of the document in slot " +
                         std::to_string(slot));
      } else {
        const std::string claim = "cylinder " + std::to_string(c) + " belongs to the documents in slots " +
                                  std::to_string(it->second) + " and " + std::to_string(slot);
        faults.push_back(claim);
        f.doubleClaims.push_back(claim);
      }
    }
    if (!usable || d.kind != DocumentKind::Standard) continue;
    const bool known = CheckUnits(disk, d, faults, f.expected);
    for (int c : d.entry.cylinders) f.told[c] = known;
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
    if (f.told[c] && word[c] != f.expected[c])
      faults.push_back("the map word of cylinder " + std::to_string(c) + " is " + Hex(word[c], 4) +
                       ", the units of the document in slot " + std::to_string(o->second) + " make " +
                       Hex(f.expected[c], 4));
    else if (!f.told[c] && word[c] == lw::map::kFree)
      faults.push_back("cylinder " + std::to_string(c) + " of the document in slot " + std::to_string(o->second) +
                       " is marked free in the map");
  }
  return f;
}

// The map word each cylinder should have by the index records: the bits a
// document's units make where they are known, else the word the map holds, or
// every unit where it shows the cylinder free; 0 for a document cylinder no
// record lists; the system cylinder in use.
std::array<uint16_t, kMapCylinders + 1> RebuiltMap(const CylinderMap& map, const Findings& f) {
  std::array<uint16_t, kMapCylinders + 1> word = map.word;
  for (int c = 1; c <= kMapCylinders; ++c) {
    auto told = f.told.find(c);
    if (c == lw::kSystemCylinder) {
      if (word[c] == lw::map::kFree) word[c] = lw::kAllUnits;
    } else if (told == f.told.end()) {
      if (lw::IsDocumentCylinder(c)) word[c] = lw::map::kFree;
    } else if (told->second) {
      word[c] = f.expected.at(c);
    } else if (word[c] == lw::map::kFree) {
      word[c] = lw::kAllUnits;
    }
  }
  return word;
}

// Rebuilds the document count and the cylinder map from the index records;
// the lines that say what it wrote, none when it wrote nothing. Two records
// that claim one cylinder leave it no way to tell whose the cylinder is.
std::vector<std::string> Repair(DiskSession& disk, const Findings& f) {
  if (!f.read || !f.doubleClaims.empty()) return {};
  std::vector<std::string> done;
  if (DecodeVolumeRecord(disk.volumeRecord).documentCount != f.documents) {
    PutDocumentCount(disk.volumeRecord, f.documents);
    WriteRecord(disk, lw::kSystemCylinder, lw::kVolumeRecordPlace, disk.volumeRecord.data(), kRecordSize);
    done.push_back("repaired: the volume record counts " + std::to_string(f.documents) + " documents");
  }
  const auto word = RebuiltMap(disk.cylinderMap, f);
  std::string changed;
  int words = 0;
  for (int c = 1; c <= kMapCylinders; ++c)
    if (word[c] != disk.cylinderMap.word[c]) changed += (words++ ? ", " : "") + std::to_string(c);
  if (words > 0) {
    disk.cylinderMap.word = word;
    StoreCylinderMap(disk);
    done.push_back("repaired: the cylinder map, the " + std::string(words == 1 ? "word of cylinder " : "words of cylinders ") +
                   changed);
  }
  return done;
}

}  // namespace

namespace {
// One image: 0 when every disk's tables agree (after a repair), 1 when a disk
// is damaged or not LANWORD's.
int CheckImage(const std::string& path, const Options& opt, Output& o) {
  auto file = OpenImage(path, opt, opt.Has("repair") ? Access::Write : Access::Read);
  // -q: the status alone says, as grep -q does.
  std::string unsaid;
  std::string& out = opt.Has("quiet") ? unsaid : o.out;
  const std::vector<int> disks = DisksToRead(opt, *file);
  if (opt.Has("repair") && disks.size() > 1)
    throw UsageError{path + " holds " + std::to_string(disks.size()) + " disks: say which to repair with --disk N"};
  int status = 0;
  for (int d : disks) {
    file->ChooseDisk(d);
    file->ReadEveryTrack();  // a broken track anywhere is reported, as by info
    DiskSession disk;
    const std::string name = DiskName(*file);
    const DiskVerdict verdict = Judge(*file, disk);
    if (verdict.kind == DiskVerdict::Kind::NotLanword) {
      out += name + ": " + VerdictWords(verdict) + (opt.Has("repair") ? "; nothing repaired" : "") + "\n";
      status = 1;
      continue;
    }
    Findings f = CheckDisk(disk);
    for (const auto& fault : f.faults) out += name + ": " + fault + "\n";
    if (f.faults.empty()) {
      out += name + ": the tables agree\n";
      continue;
    }
    if (!opt.Has("repair")) {
      status = 1;
      continue;
    }
    std::vector<std::string> done;
    try {
      done = Repair(disk, f);
    } catch (const DiskError& e) {
      // Half a repair is never written back.
      out += name + ": nothing repaired: the disk does not take the write: " + WriteErrorText(*file, e) + "\n";
      return 1;
    }
    if (done.empty()) {
      out += name + ": nothing repaired: " +
               (!f.doubleClaims.empty() ? f.doubleClaims[0]
                : !f.read                ? std::string("the tables do not read")
                                         : std::string("the count and the map agree with the index")) +
               "\n";
      status = 1;
      continue;
    }
    for (const auto& line : done) out += name + ": " + line + "\n";
    DiskSession again;
    again.device = &file->device();
    const std::vector<std::string> left = CheckDisk(again).faults;
    for (const auto& fault : left) out += name + ": still: " + fault + "\n";
    if (left.empty()) out += name + ": the tables agree now\n";
    if (!left.empty()) status = 1;
  }
  // The image is replaced whole and at once, as every command writes it; not at all when nothing was repaired.
  NoteOtherNames(file->path(), file->Commit(), o);
  return status;
}
}  // namespace

// Each image apart: one that cannot be read is said on the error output, and the others are checked.
int Check(const Options& opt, Output& o) {
  int status = kStatusSound;
  for (const std::string& path : opt.files) {
    try {
      status = std::max(status, CheckImage(path, opt, o));
    } catch (const Failure& e) {
      o.err += "lwdisk: " + e.what + "\n";
      status = kStatusUnreadable;
    } catch (const ImageError& e) {
      o.err += std::string("lwdisk: ") + e.what() + "\n";
      status = kStatusUnreadable;
    }
  }
  return status;
}

namespace {
std::string About() {
  return "Checks each disk's tables against each other: the document count\n"
         "against the index, the cylinder map against each document's units,\n"
         "the unit headers and chains of standard documents, cylinders owned\n"
         "twice; one line for each fault. A disk that is not a LANWORD disk gets\n"
         "the line info gives it. Exit status 0 when every disk's tables agree,\n"
         "1 when one's do not or it is foreign, 2 when an image cannot be read.\n"
         "--repair rebuilds the document count and the cylinder map from the\n"
         "index records where they disagree, and replaces the image; it repairs\n"
         "nothing when two records claim one cylinder, and takes one disk of a\n"
         "file of several (--disk N). Exit status 0 when the tables agree after it.\n";
}
const OptionSpec kOptions[] = {
    {"repair", 0, nullptr, "rebuild the count and the map from the index"},
    kDiskOption,
    kWaitOption,
    kSilentOption,
};
}  // namespace

const CommandSpec kCheckCommand{"check", "IMAGE...", "check each disk's tables against each other", About, kOptions, 1,
                                kAnyCount, Check};

}  // namespace rovak::lwdisk
