// Fuzz target of the whole dialogue: crafted disks (fuzz/dialogue_input.h)
// and scripted keys, the run in-process over an in-memory image. It fails
// when an escape byte reaches the console other than as one of the program's
// own sequences, when the run ends with a status other than 0 or 1, when a
// failed run has written a sector, and when a written run has changed a
// sector outside the new document, the volume record, the map and one index
// slot, or has put the document on a cylinder that another document lists.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "dialogue_input.h"
#include "driver/program.h"
#include "image/image_device.h"
#include "require.h"
#include "screens/run_state.h"
#include "support/scripted_console.h"

namespace rovak::fuzz {
namespace {

bool Digits(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  s.remove_prefix(n);
  return n > 0;
}

// The program's own sequences, each written alone: ESC[r;cH, ESC[2J, ESC[>5h,
// ESC[>5l, ESC[3nm, ESC[4nm, ESC[m.
bool IsProgramSequence(std::string_view s) {
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[') return false;
  s.remove_prefix(2);
  if (s == "2J" || s == ">5h" || s == ">5l" || s == "m") return true;
  if (s.size() == 3 && (s[0] == '3' || s[0] == '4') && s[1] >= '0' && s[1] <= '7' && s[2] == 'm') return true;
  if (!Digits(s) || s.empty() || s[0] != ';') return false;
  s.remove_prefix(1);
  return Digits(s) && s == "H";
}

struct WatchingConsole : test::ScriptedConsole {
  using ScriptedConsole::ScriptedConsole;
  void Write(std::string_view sjis) override {
    if (sjis.find('\x1b') != std::string_view::npos)
      Require(IsProgramSequence(sjis), "an escape byte reached the console outside the program's sequences");
    ScriptedConsole::Write(sjis);
  }
};

// The cylinders a record lists, as its kind places the list.
std::vector<int> ListedCylinders(const Record& r) {
  int at = r[0x2F] != 0x46 && r[0x31] == 0x46 ? 0xE1 : 0xE0;
  std::vector<int> out;
  for (int i = 0; i < 32 && at + i < int(r.size()) && r[at + i] != 0; ++i) out.push_back(r[at + i]);
  return out;
}

// The index slot a sector of cylinder 1 holds, 0 for the volume record, the map and sectors 3 and 4.
int SlotAt(const test::Address& a) {
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    lw::SectorPlace at = lw::IndexSlotPlace(p);
    if (a.cylinder == lw::kSystemCylinder && a.head == at.head && a.sector == at.sector) return p;
  }
  return 0;
}

void CheckWrittenRun(const DiskImage& before, const DiskImage& after, bool newDocument) {
  const std::set<test::Address> written = test::WrittenSectors(after);
  int slot = 0;
  for (const test::Address& a : written)
    if (int p = SlotAt(a)) {
      Require(slot == 0, "a written run wrote two index slots");
      slot = p;
    }
  Require(slot != 0, "a written run wrote no index record");
  if (newDocument) Require(test::IndexRecordView(before, slot)[0] == 0, "a new document was put into a used slot");

  const std::vector<int> cylinders = ListedCylinders(test::IndexRecordView(after, slot));
  Require(!cylinders.empty(), "the new record lists no cylinder");
  std::set<int> taken;
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    const Record r = test::IndexRecordView(before, p);
    if (p == slot || r[0] == 0) continue;
    for (int c : ListedCylinders(r)) taken.insert(c);
  }
  std::set<int> seen;
  for (int c : cylinders) {
    Require(lw::IsDocumentCylinder(c), "the document lies on a cylinder that is no document cylinder");
    Require(seen.insert(c).second, "the document lists a cylinder twice");
    Require(!taken.count(c), "the document lies on a cylinder another document lists");
  }

  // The chain of text units from unit 3, and what the run may have touched.
  std::set<test::Address> allowed = {{1, 0, 1}, {1, 0, 2}};
  lw::SectorPlace at = lw::IndexSlotPlace(slot);
  allowed.insert({lw::kSystemCylinder, at.head, at.sector});
  int last = 0;
  for (int u = 3; last == 0; ++u) {
    const size_t entry = size_t(u - 1) / 13;
    Require(entry < cylinders.size() && u <= 128, "the chain of text units runs past the document's cylinders");
    const std::vector<uint8_t> unit = test::UnitView(after, cylinders[entry], (u - 1) % 13 + 1);
    Require(unit[0] == 0x54 && unit[1] == u - 1 && (unit[2] == 0 || unit[2] == u + 1),
            "a unit of the chain is no text unit of it");
    if (unit[2] == 0) last = u;
  }
  for (int u = 1; u <= last; ++u) {
    std::vector<test::Address> unit = test::UnitSectors(cylinders[size_t(u - 1) / 13], (u - 1) % 13 + 1);
    if (u == 1) unit.resize(2);  // the directory unit's last two sectors stay as they were
    allowed.insert(unit.begin(), unit.end());
  }
  for (const test::Address& a : written) Require(allowed.count(a) > 0, "a written run changed a sector outside the document and the tables");
}

struct Setup {
  Setup() {
    char name[] = "/tmp/rovak-fuzz-text-XXXXXX";
    int fd = ::mkstemp(name);
    Require(fd >= 0, "no text file");
    ::close(fd);
    textFile = name;
  }
  ~Setup() { ::unlink(textFile.c_str()); }
  std::string textFile;
  const DiskImage base = DialogueBase();
};

}  // namespace
}  // namespace rovak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rovak;
  static fuzz::Setup setup;
  const fuzz::DialogueInput input = fuzz::ReadDialogueInput({data, size});
  DiskImage disk = setup.base;
  fuzz::CraftDisk(disk, input.disk);
  if (FILE* f = std::fopen(setup.textFile.c_str(), "wb")) {
    std::fwrite(input.text.data(), 1, input.text.size(), f);
    std::fclose(f);
  }

  fuzz::WatchingConsole console(input.keys);
  FixedClock clock = ClockAt(2000, 1, 1);
  ImageDevice device(disk);
  Run run(console, clock);
  run.units[0] = &device;
  int status;
  try {
    status = RunProgram(run, {setup.textFile});
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  fuzz::Require(status == kExitWritten || status == kExitFailed, "the run ended with a status other than 0 or 1");
  if (status == kExitFailed)
    fuzz::Require(test::WrittenSectors(device.image()).empty(), "a failed run wrote to the disk");
  else
    fuzz::CheckWrittenRun(disk, device.image(), run.newDocument != 0);
  return 0;
}
