// LANWORD disks for tests: built in memory as a DiskImage (wrap it in an
// ImageDevice) or written as a raw image file, blank or with documents of the
// three kinds, and read back in the text view.
//
//   DiskImage blank = test::LanwordImage();
//   test::FixtureDisk disk;
//   disk.documents = {{.slot = 1, .cylinders = {2}},
//                     {.slot = 3, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20,
//                      .titleUnit = 14, .titleText = "自由の題"}};
//   ImageDevice device(test::LanwordImage(disk));
#pragma once
#include <compare>
#include <functional>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "docdisk/records.h"
#include "screens/run_state.h"
#include "image/disk_image.h"
#include "image/image_device.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace rovak::test {

struct FixtureDocument {
  int slot = 1;  // its index slot, 1 to 48
  DocumentKind kind = DocumentKind::Standard;
  std::vector<int> cylinders{2};  // the cylinder list of its record
  int units = 3;                  // units 1 to `units` are in use (1 directory, 2 I, 3 on text)
  std::string title = "文書";     // UTF-8, full-width; padded with "　" to 20 characters
  int titleUnit = 3;              // free kinds: byte 0xDF
  std::string titleText = "題の行";  // free kinds: full-width text opening the title unit
  int indexByte = -1;             // byte 0x00 when it is to differ from the slot
  std::vector<int> listedCylinders{};  // the record's cylinder list when it is to differ from `cylinders`
  uint8_t keptByte = 0x5A;        // byte 0x01, which an overwrite keeps
  int paperSize = 2, orientation = 2, direction = 2;  // B4, landscape, vertical
  int charsPerLine = 36, linesPerPage = 24, leftMargin = 6, topMargin = 4;
  int pageCount = 2;
  // False for a free kind laid out as its own: only the title unit is
  // written, the rest of its cylinders hold the pattern.
  bool standardUnits = true;
};

struct FixtureDisk {
  std::string volumeName = "ABCD";  // up to 4 characters
  std::vector<FixtureDocument> documents{};
  int documentCount = -1;           // byte 0x18; -1: the number of documents
  std::map<int, uint16_t> mapWords{}; // map words set after the documents' own (cylinder -> word)
  bool noFreeCylinder = false;      // every cylinder 2 to 74 that no document holds is in use
  bool zeroedMap = false;           // the map sector holds 0 bytes, as an unreadable sector is imaged
};

// Cylinder 1 holds the volume record, the map (word of cylinder 1 is 0x1FFF)
// and the index. Every byte the program must keep (the rest of the volume
// record, map bytes 0x98 to 0xFF, sectors 3 and 4, the bytes of free slots)
// and every sector outside the documents holds a pattern of its address.
DiskImage LanwordImage(const FixtureDisk& disk = {});

// A run with `image` in drive B (unit 0, chosen), TextBuffer allocated, the
// clock at 1 January 2000 and keys from `keys`.
struct DiskRun {
  explicit DiskRun(DiskImage image, std::string keys = {});
  ScriptedConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  ImageDevice device;
  Run run{console, clock};
  // TextBuffer holds `sjis` and the end mark.
  void SetText(const std::string& sjis);
  // The program's whole run with `args`, TextBuffer its own; its exit status.
  int RunToEnd(const std::vector<std::string>& args);
};

struct Address {
  int cylinder = 0, head = 0, sector = 0;
  auto operator<=>(const Address&) const = default;
};
std::string ToString(const Address& a);
inline void PrintTo(const Address& a, std::ostream* os) { *os << ToString(a); }

// A device that notes where every transfer goes, reads and writes alike.
struct TransferLog : SectorDevice {
  explicit TransferLog(SectorDevice& d) : inner(d) {}
  uint8_t Read(const SectorAddress& a, Density d, std::span<uint8_t> data) override {
    at.push_back(a);
    written.push_back(false);
    return inner.Read(a, d, data);
  }
  uint8_t Write(const SectorAddress& a, Density d, std::span<const uint8_t> data) override {
    at.push_back(a);
    written.push_back(true);
    return inner.Write(a, d, data);
  }
  // The writes alone, in their order.
  std::vector<Address> Writes() const {
    std::vector<Address> out;
    for (size_t i = 0; i < at.size(); ++i)
      if (written[i]) out.push_back({at[i].cylinder, at[i].head, at[i].sector});
    return out;
  }
  SectorDevice& inner;
  std::vector<SectorAddress> at;
  std::vector<bool> written;
};

// The image as a raw image file in `dir`; returns its path.
std::string WriteRawImage(const TempDir& dir, const std::string& name, const DiskImage& image);
// A raw image file read back (it must be one).
DiskImage ReadRawImage(const std::string& path);

// The text view of a sector (128 or 256 bytes), of a 256-byte record, and of a unit.
std::vector<uint8_t> SectorView(const DiskImage& image, int cylinder, int head, int sector);
Record RecordView(const DiskImage& image, int cylinder, int head, int sector);
Record IndexRecordView(const DiskImage& image, int slot);
std::vector<uint8_t> UnitView(const DiskImage& image, int cylinder, int position);  // 1024 bytes
uint16_t MapWord(const DiskImage& image, int cylinder);
int DocumentCount(const DiskImage& image);

// Puts a record's text view into a sector (256-byte sectors only).
void PutRecord(DiskImage& image, int cylinder, int head, int sector, const Record& view);
// Changes the text view of a cylinder's unit position (1 to 13) through `edit`.
void EditUnit(DiskImage& image, int cylinder, int position, const std::function<void(std::vector<uint8_t>&)>& edit);

// The sectors of a cylinder's unit position (1 to 13).
std::vector<Address> UnitSectors(int cylinder, int position);
// Sectors whose bytes differ between two images of the same geometry.
std::set<Address> DifferingSectors(const DiskImage& before, const DiskImage& after);
// Sectors an ImageDevice wrote (whatever their new bytes).
std::set<Address> WrittenSectors(const DiskImage& image);
// What a fixture document holds: its index slot and every sector of its cylinders.
std::set<Address> HeldSectors(const FixtureDocument& d);

}  // namespace rovak::test
