#include "docdisk/text_units.h"

#include <algorithm>

#include "docdisk/layout.h"
#include "docdisk/record_io.h"
#include "docdisk/records.h"

namespace rovak {

namespace {
constexpr int kTextArea = lw::kUnitSize - lw::unit::kData;  // 1018 bytes, 509 codes

// A text unit's header as the body writer leaves it: its own number, the
// next one or 0, a length of whole codes that the text area holds.
bool IsTextUnitHeader(const UnitHeader& h, int u) {
  return h.type == lw::unit::kTextType && h.previous == u - 1 && (h.next == 0 || h.next == u + 1) &&
         h.length <= kTextArea && h.length % 2 == 0 && h.zero == 0;
}
}  // namespace

TextUnits ReadTextUnits(Floppy& floppy, const std::vector<uint8_t>& cylinders) {
  TextUnits read;
  // The most the chain can hold, taken at once: grown unit by unit the text
  // would take up to twice its size in copies.
  read.text.reserve(cylinders.size() * lw::kUnitsPerCylinder * (lw::kUnitSize - lw::unit::kData));
  std::vector<uint8_t> unit(lw::kUnitSize);
  for (int u = lw::kFirstTextUnit;; ++u) {
    UnitChainBreak broken;
    broken.unit = u;
    const size_t entry = static_cast<size_t>(lw::UnitListEntry(u));
    if (entry >= cylinders.size()) {
      broken.why = UnitChainBreak::Why::NoCylinder;
      read.broken = broken;
      return read;
    }
    broken.cylinder = cylinders[entry];
    if (broken.cylinder == lw::kSystemCylinder || broken.cylinder > lw::kLastCylinder) {
      broken.why = UnitChainBreak::Why::CylinderOutOfRange;
      read.broken = broken;
      return read;
    }
    try {
      ReadUnit(floppy, broken.cylinder, u, lw::kSectorsPerUnit, unit.data());
    } catch (const DiskError& e) {
      broken.why = UnitChainBreak::Why::Unreadable;
      broken.status = e.at;
      read.broken = broken;
      return read;
    }
    const UnitHeader h = DecodeUnitHeader(unit.data());
    if (!IsTextUnitHeader(h, u)) {
      broken.why = UnitChainBreak::Why::BadHeader;
      std::copy_n(unit.begin(), broken.header.size(), broken.header.begin());
      read.broken = broken;
      return read;
    }
    read.text.insert(read.text.end(), unit.begin() + lw::unit::kData, unit.begin() + lw::unit::kData + h.length);
    if (h.next == 0) return read;
  }
}

}  // namespace rovak
