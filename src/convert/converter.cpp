#include "convert/converter.h"

#include <array>
#include <cstring>

#include "docdisk/codes.h"
#include "docdisk/layout.h"

namespace rovak {

namespace {
constexpr int kTextAreaStart = lw::unit::kData;
constexpr int kUnitSize = lw::kUnitSize;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kTextAreaFill = 0x20;

// One pass over one text unit: the record, its write position, and the state
// held in locals for the pass (stores into the record may alias anything a
// pointer reaches) and written back once, when the unit is finished.
class UnitWriter {
 public:
  UnitWriter(ConversionState& s, const uint8_t* text, const FormatSettings& format, uint8_t* unit)
      : s_(s),
        unit_(unit),
        text_(text),
        lineWidth_(2 * int{format.charsPerLine}),
        linesPerPage_(format.linesPerPage),
        position_(s.textPosition),
        column_(s.column),
        oddHalf_(s.oddHalf),
        pageCount_(s.pageCount),
        lineOnPage_(s.lineOnPage) {}

  // Inlined where the writer is a local: its counters can then stay in
  // registers, where in a function of its own each byte stored through the
  // unit's pointer might be one of them and they would be read again.
  [[gnu::always_inline]] int Fill() {
    std::memset(unit_ + kTextAreaStart, kTextAreaFill, kUnitSize - kTextAreaStart);
    if (s_.carryCount > 0) {
      for (int i = 0; i < s_.carryCount; ++i) Write(s_.carry[i]);
      column_ = 1;
      oddHalf_ = false;
      CountLine();
      s_.carryCount = 0;
    }
    while (!Full()) {
      uint8_t b = text_[position_];
      if (b == EndOfTextMark) return Finish(1);
      if (b == kLineFeed) {
        if (!LineEnd()) return Finish(0);
      } else {
        Write(NextCharacter(b));
      }
      if (column_ > lineWidth_ && !Wrap()) return Finish(0);
    }
    return Finish(0);
  }

 private:
  bool Full() const { return at_ == kUnitSize; }

  void Write(uint16_t jis) {
    unit_[at_] = RowToLead(static_cast<uint8_t>(jis >> 8));
    unit_[at_ + 1] = static_cast<uint8_t>(jis);
    at_ += 2;
  }

  void CountLine() {
    ++linesInUnit_;
    if (++lineOnPage_ > linesPerPage_) {
      ++pageCount_;
      lineOnPage_ = 1;
    }
  }

  void Carry(uint16_t first, uint16_t second = 0, int count = 1) {
    s_.carry = {first, second};
    s_.carryCount = count;
  }

  // The code of the character at the position, which is neither a line feed
  // nor the end mark; advances over the bytes it takes.
  uint16_t NextCharacter(uint8_t b) {
    if (IsSjisLead(b)) {
      if (oddHalf_) {  // the full-width character must start on an odd column
        ++column_;
        oddHalf_ = false;
        return HalfBlankCode;  // b stays for the next pass
      }
      column_ += 2;
      uint8_t trail = text_[position_ + 1];
      if (trail == EndOfTextMark) {  // cut off: the mark still ends the text
        position_ += 1;
        return SubstituteCode;
      }
      position_ += 2;
      return SjisPairCode(b, trail);
    }
    ++position_;
    ++column_;
    oddHalf_ = !oddHalf_;
    if (b >= 0xA1 && b <= 0xDF) return static_cast<uint16_t>(kHalfKatakanaRow << 8 | (b - 0x80));
    if (b >= 0x21 && b <= 0x7E) return static_cast<uint16_t>(kHalfAsciiRow << 8 | b);
    return HalfBlankCode;
  }

  // False when the unit filled up and the rest of the line end is carried.
  bool LineEnd() {
    ++position_;
    if (oddHalf_) {
      Write(HalfBlankCode);
      oddHalf_ = false;
    }
    if (Full()) {
      Carry(LineEndCode, LineStartCode, 2);
      return false;
    }
    Write(LineEndCode);
    column_ = 1;
    if (Full()) {
      Carry(LineStartCode);
      return false;
    }
    CountLine();
    Write(LineStartCode);
    return true;
  }

  bool Wrap() {
    oddHalf_ = false;
    if (Full()) {
      Carry(LineStartCode);
      return false;
    }
    Write(LineStartCode);
    column_ = 1;
    CountLine();
    return true;
  }

  int Finish(int ended) {
    lw::unit::PutLength(unit_, at_ - kTextAreaStart);
    s_.textPosition = position_;
    s_.column = static_cast<int16_t>(column_);
    s_.oddHalf = oddHalf_;
    s_.linesInUnit = static_cast<int16_t>(linesInUnit_);
    s_.pageCount = static_cast<int16_t>(pageCount_);
    s_.lineOnPage = static_cast<int16_t>(lineOnPage_);
    return ended;
  }

  ConversionState& s_;
  uint8_t* const unit_;
  const uint8_t* const text_;
  const int lineWidth_;
  const int linesPerPage_;
  int at_ = kTextAreaStart;
  size_t position_;
  int column_;
  bool oddHalf_;
  int linesInUnit_ = 0;
  int pageCount_;
  int lineOnPage_;
};
}  // namespace

void StartConversion(ConversionState& s) {
  s = ConversionState{};
  s.textPosition = 0;
  s.carry = {LineStartCode, 0};
  s.carryCount = 1;
  s.pageCount = 1;
  s.lineOnPage = 1;
  s.column = 1;
  s.oddHalf = false;
}

int ConvertUnit(ConversionState& s, const uint8_t* text, const FormatSettings& format, uint8_t* unit) {
  return UnitWriter(s, text, format, unit).Fill();
}

ConvertedText ConvertText(const uint8_t* text, const FormatSettings& format) {
  ConvertedText c;
  StartConversion(c.state);
  std::array<uint8_t, lw::kUnitSize> unit{};
  for (bool ended = false; !ended;) {
    ended = ConvertUnit(c.state, text, format, unit.data()) == 1;
    const uint8_t* area = unit.data() + lw::unit::kData;
    c.codes.insert(c.codes.end(), area, area + lw::unit::Length(unit.data()));
  }
  return c;
}

}  // namespace rovak
