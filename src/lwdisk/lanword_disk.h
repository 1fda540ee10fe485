// A LANWORD disk as the disk utility sees it: its tables read in the text
// view, checked against each other, and a blank disk made afresh.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "docdisk/layout.h"
#include "docdisk/records.h"
#include "floppy/drive_state.h"
#include "floppy/sector_device.h"
#include "host/image/disk_image.h"

namespace rovak::lwdisk {

// A sector that does not read: its address and status byte.
struct SectorError : std::runtime_error {
  SectorError(int cylinder, int head, int sector, uint8_t status);
};

// Reads whole sectors and gives their text view.
class DiskReader {
 public:
  explicit DiskReader(SectorDevice& disk) : disk_(disk) {}
  // 128 or 256 bytes; throws SectorError unless the status is 0x00 or 0x10.
  std::vector<uint8_t> Sector(int cylinder, int head, int sector);
  Record RecordAt(int cylinder, lw::SectorPlace at);
  // The first `sectors` sectors of unit `u` of a document with the cylinder list `cylinders`.
  std::vector<uint8_t> Unit(const std::vector<int>& cylinders, int u, int sectors);

 private:
  SectorDevice& disk_;
  DriveState drive_;
};

struct DocumentInfo {
  int slot = 0;
  int indexNumber = 0;
  DocumentKind kind = DocumentKind::Standard;
  std::string id;     // single-byte text
  std::string title;  // Shift-JIS
  std::string paper;  // Shift-JIS: size and orientation
  int pages = -1;     // -1 when the field holds no three digits
  std::string date;   // YYMMDD
  std::vector<int> cylinders;
  Record record{};
};

struct VolumeInfo {
  std::string name;  // single-byte text
  int documentCount = 0;
  Record volume{};
  Record map{};
  std::vector<DocumentInfo> documents;  // every used slot, in slot order
};

// The volume record, the cylinder map and every used index slot, with the
// titles of free documents from their title units. Throws SectorError.
VolumeInfo ReadVolume(DiskReader& reader);

// The disk's tables against each other; one line for each fault found.
std::vector<std::string> CheckDisk(DiskReader& reader);

// A blank LANWORD disk: a volume record with `name` (up to four single-byte
// characters) and a count of 0, a map with only the system cylinder in use,
// an empty index. Every other sector holds the format filler.
DiskImage BlankDisk(const std::string& name);

// A Shift-JIS text with every byte that is not part of a printable character
// replaced by "?": disk data never reaches a terminal as control characters.
std::string PrintableSjis(const std::string& sjis);

}  // namespace rovak::lwdisk
