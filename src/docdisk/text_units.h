// A standard document's text units, read along their chain.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "floppy/sector_io.h"

namespace rovak {

// Why a document's chain of text units ends before a unit that says it is the last.
struct UnitChainBreak {
  enum class Why {
    NoCylinder,          // the unit lies beyond the cylinder list
    CylinderOutOfRange,  // its cylinder is the system cylinder or not on the disk
    BadHeader,           // its header is not that of text unit `unit` of a chain
    Unreadable,          // a sector of it does not read
  };
  Why why = Why::BadHeader;
  int unit = 0;      // the unit that could not be taken
  int cylinder = 0;  // the cylinder it lies on, 0 beyond the list
  std::array<uint8_t, 6> header{};  // BadHeader: the header as it stands
  DriveStatus status{};             // Unreadable: the transfer that failed
};

struct TextUnits {
  std::vector<uint8_t> text;  // the text areas of the units read, in chain order, text view
  std::optional<UnitChainBreak> broken;  // none: the chain ended where a unit said so
};

// Reads the text units of a standard document that lies in `cylinders`, from
// the first text unit on along the next-unit numbers of their headers, until
// a unit says it is the last or the walk meets a unit it cannot take.
TextUnits ReadTextUnits(Floppy& floppy, const std::vector<uint8_t>& cylinders);

}  // namespace rovak
