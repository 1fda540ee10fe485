/*
 * Writes document bodies to a disk image in memory and checks the units, the directory unit, the
 * cylinder map and the index sector's cylinder field that result. Body does the whole run in its
 * constructor, so a test builds one and then only inspects it. Body text starts at unit 3, and a
 * cylinder holds 13 units, so unit 14 is the first on the list's second cylinder. The set of
 * written sectors is compared as a whole, which also catches writes to places that should stay
 * untouched.
 */
#include "convert/body_writer.h"

#include <gtest/gtest.h>

#include "docdisk/codes.h"
#include "docdisk/cylinders.h"
#include "driver/program.h"
#include "docdisk/layout.h"
#include "base/charset.h"
#include "support/lanword_fixture.h"

namespace rovak {
namespace {

using Addresses = std::set<test::Address>;

// A body run as the driver starts it: the list built, the directory image blank.
struct Body {
  // The list and the text must be in the run before WriteBody reads them. The directory image is
  // filled with 0x20 first, so that a test can see where the written entries stop.
  Body(const std::vector<int>& cylinders, const std::string& text, int charsPerLine = 40)
      : d(test::LanwordImage({.noFreeCylinder = true})) {
    for (size_t i = 0; i < cylinders.size(); ++i) d.run.disk.cylinderList.entry[i] = uint16_t(cylinders[i]);
    d.run.formatSettings.charsPerLine = static_cast<int16_t>(charsPerLine);
    d.run.formatSettings.linesPerPage = 30;
    d.SetText(text);
    LoadCylinderMap(d.run.disk, static_cast<uint16_t>(cylinders.size()));
    d.run.disk.directoryUnit.fill(0x20);
    result = WriteBody(d.run.disk, d.run.conversion, d.run.TextBuffer(), d.run.formatSettings, ShowWriteCylinders(d.run));
  }
  const DiskImage& image() const { return d.device.image(); }
  // Each unit has a four-byte directory entry ending at byte 4u - 1, and that last byte is its
  // line count: byte 11 for unit 3.
  uint8_t LineCount(int u) const { return d.run.disk.directoryUnit[4 * u - 1]; }
  // Low byte first. The length runs from byte 6 to the end of the last unit's entry, which makes
  // 4u - 6: 6 for unit 3, 506 for unit 128.
  uint16_t Length() const { return d.run.disk.directoryUnit[3] | d.run.disk.directoryUnit[4] << 8; }
  std::vector<uint8_t> Field() const {
    return std::vector<uint8_t>(d.run.disk.indexSectorImage.begin() + 0xE0, d.run.disk.indexSectorImage.end());
  }
  test::DiskRun d;
  int result;
};

std::vector<uint8_t> FieldOf(std::vector<uint8_t> cylinders) {
  // The added bytes are zero, so {5} and {5, 0} describe the same field.
  cylinders.resize(32);
  return cylinders;
}

std::string Wide(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Sjis("あ");
  return s;
}

// The sectors of text units `first` to `last` on the cylinders of a list.
Addresses UnitsOf(const std::vector<int>& cylinders, int first, int last) {
  Addresses out;
  // The list needs a cylinder for each unit asked for: unit 14 reads cylinders[1], unit 128 reads
  // cylinders[9].
  for (int u = first; u <= last; ++u)
    for (auto a : test::UnitSectors(cylinders[lw::UnitListEntry(u)], lw::UnitPosition(u))) out.insert(a);
  return out;
}

// Bit 0x1000 stands for position 1 and bit 0x0001 for position 13. Each call adds the next lower
// bit, so a word is a run of ones from the top, and the full word 0x1FFF stays as it is.
TEST(NextUnitBit, FillsTheCylinderFromUnitPositionOne) {
  uint16_t w = 0;
  std::vector<uint16_t> seen;
  for (int i = 0; i < 14; ++i) seen.push_back(w = NextUnitBit(w));
  EXPECT_EQ(seen[0], 0x1000);
  EXPECT_EQ(seen[1], 0x1800);
  EXPECT_EQ(seen[2], 0x1C00);
  EXPECT_EQ(seen[12], 0x1FFF);
  EXPECT_EQ(seen[13], 0x1FFF);
  EXPECT_EQ(NextUnitBit(0x1800), 0x1C00);
}

TEST(WriteUnit, PlacesEachUnitPosition) {
  struct Case {
    int unit;
    Addresses sectors;
  } cases[] = {
      {3, {{4, 0, 9}, {4, 0, 10}, {4, 0, 11}, {4, 0, 12}}},
      {7, {{4, 0, 25}, {4, 0, 26}, {4, 1, 1}, {4, 1, 2}}},  // straddles the heads
      {8, {{4, 1, 3}, {4, 1, 4}, {4, 1, 5}, {4, 1, 6}}},
      {13, {{4, 1, 23}, {4, 1, 24}, {4, 1, 25}, {4, 1, 26}}},
      {14, {{4, 0, 1}, {4, 0, 2}, {4, 0, 3}, {4, 0, 4}}},
  };
  for (const Case& c : cases) {
    test::DiskRun d(test::LanwordImage());
    // WriteUnit takes the cylinder from the drive state and derives just head and sectors from the
    // unit number. That is why unit 14 lands on cylinder 4 here, at position 1.
    d.run.disk.drive.cylinder = 4;
    WriteUnit(d.run.disk, c.unit);
    EXPECT_EQ(test::WrittenSectors(d.device.image()), c.sectors) << c.unit;
  }
}

TEST(WriteBody, AnEmptyTextIsOneUnitWithALineStart) {
  Body b({5}, "");
  EXPECT_EQ(b.result, 0);
  auto unit = test::UnitView(b.image(), 5, 3);
  // Bytes 1 and 2 link to the previous and next unit, 0 ending the chain; bytes 3 and 4 hold the
  // length, here 2 for the single line start code that follows at byte 6.
  EXPECT_EQ(std::vector<uint8_t>(unit.begin(), unit.begin() + 9),
            (std::vector<uint8_t>{0x54, 2, 0, 2, 0, 0, 0x67, 0x74, 0x20}));
  EXPECT_EQ(std::vector<uint8_t>(b.d.run.disk.directoryUnit.begin() + 8, b.d.run.disk.directoryUnit.begin() + 13),
            (std::vector<uint8_t>{0x80, 3, 0x02, 0, 0x20}));
  EXPECT_EQ(b.Length(), 6);
  // Three bits for one text unit: positions 1 and 2 are marked along with position 3.
  EXPECT_EQ(b.d.run.disk.cylinderMap.word[5], 0x1C00);
  EXPECT_EQ(b.Field(), FieldOf({5}));
  EXPECT_EQ(test::WrittenSectors(b.image()), UnitsOf({5}, 3, 3));
}

TEST(WriteBody, ATextThatEndsInUnit13TakesNoFurtherCylinder) {
  // Units 3 to 13 hold 11 × 509 = 5599 codes. At 40 characters a line this text makes 1 + 5000 +
  // 125 = 5126, more than ten units hold and less than eleven.
  Body b({5, 6}, Wide(5000));
  EXPECT_EQ(b.result, 0);
  EXPECT_EQ(test::UnitView(b.image(), 5, 12)[2], 13);
  EXPECT_EQ(test::UnitView(b.image(), 5, 13)[2], 0);
  EXPECT_EQ(b.d.run.disk.cylinderMap.word[5], 0x1FFF);
  EXPECT_EQ(b.d.run.disk.cylinderMap.word[6], 0x1000);  // untouched: still in use as the map said
  EXPECT_EQ(b.Field(), FieldOf({5}));
  EXPECT_EQ(test::WrittenSectors(b.image()), UnitsOf({5}, 3, 13));
  EXPECT_EQ(b.d.console.screen().Row(19), "     " + Sjis("書き込みシリンダ＞") + "   5");
}

TEST(WriteBody, Unit14OpensTheSecondCylinder) {
  // 1 + 5500 + 137 wraps = 5638 codes, 39 more than units 3 to 13 can take.
  Body b({5, 6}, Wide(5500));
  EXPECT_EQ(b.result, 0);
  EXPECT_EQ(test::UnitView(b.image(), 5, 13)[2], 14);
  auto u14 = test::UnitView(b.image(), 6, 1);
  EXPECT_EQ(u14[0], 0x54);
  EXPECT_EQ(u14[1], 13);
  EXPECT_EQ(u14[2], 0);
  EXPECT_EQ(b.d.run.disk.cylinderMap.word[6], 0x1000);
  EXPECT_EQ(b.Field(), FieldOf({5, 6}));
  EXPECT_EQ(test::WrittenSectors(b.image()), UnitsOf({5, 6}, 3, 14));
  const test::Screen& s = b.d.console.screen();
  EXPECT_EQ(s.Text(19, 6, 18), Sjis("書き込みシリンダ＞"));
  EXPECT_EQ(s.Text(19, 26, 8), " 5   6  ");
}

TEST(WriteBody, ARunOutOfCylindersEndsTheChainAtUnit13) {
  Body b({5}, Wide(5500));
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(test::UnitView(b.image(), 5, 13)[2], 0);
  EXPECT_EQ(b.Field(), FieldOf({5, 0}));
  EXPECT_EQ(test::WrittenSectors(b.image()), UnitsOf({5}, 3, 13));
}

TEST(WriteBody, ATextThatFillsTheLastUnitExactlyFindsNoRoomForItsEmptyUnit) {
  // 1 + 2 × 2799 codes fill units 3 to 13 exactly; no cylinder is left for
  // the empty unit 14 that an exact fill is followed by.
  Body b({5}, std::string(2799, '\n'));
  EXPECT_EQ(b.result, 1);
  EXPECT_EQ(test::UnitView(b.image(), 5, 13)[2], 0);
  // Line starts and line ends alternate and a unit holds an odd 509 codes, so units count 255 and
  // 254 line starts in turn. Unit 13 is the eleventh text unit and opens with a line start.
  EXPECT_EQ(b.LineCount(13), 255);  // the count an exact fill keeps anywhere else
  EXPECT_EQ(test::WrittenSectors(b.image()), UnitsOf({5}, 3, 13));
}

TEST(WriteBody, NothingBeyondUnit128) {
  std::vector<int> cylinders;
  for (int c = 10; c < 22; ++c) cylinders.push_back(c);
  // The text makes 90001 codes, far more than the 126 units from 3 to 128 hold. Twelve cylinders
  // are listed and ten get used, so it is the unit limit that stops the writing and not the list.
  Body b(cylinders, std::string(45000, '\n'));
  EXPECT_EQ(b.result, 1);  // reported as a text that does not fit
  EXPECT_EQ(test::WrittenSectors(b.image()), UnitsOf(cylinders, 3, 128));
  auto last = test::UnitView(b.image(), 19, 11);  // unit 128: tenth cylinder, position 11
  EXPECT_EQ(last[1], 127);
  EXPECT_EQ(last[2], 0);
  EXPECT_EQ(b.Length(), 506);
  EXPECT_EQ(b.d.run.disk.cylinderMap.word[19], 0x1FFC);
  EXPECT_EQ(b.d.run.disk.cylinderMap.word[20], 0x1000);  // as the map had it
  EXPECT_EQ(b.Field(), FieldOf({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(WriteBody, TheLastUnitCountsNoLineStartAfterTheText) {
  struct Case {
    const char* what;
    std::string text;
    int charsPerLine;
    std::vector<uint8_t> counts;  // of units 3, 4, ...
  } cases[] = {
      {"a line feed at the end", "a\n", 40, {1}},
      {"no line feed at the end", "a", 40, {1}},
      {"two lines, the last without line feed", "a\nb", 40, {2}},
      {"a wrap at the end", "ab", 1, {1}},
      {"an empty text", "", 40, {0}},
      // 1 + 254 line starts fill unit 3 exactly; the empty unit 4 follows and
      // counts 0, the filled unit keeps all its line starts.
      {"an exactly filled unit ending in a line start", std::string(254, '\n'), 40, {255, 0}},
      {"an exactly filled unit ending in a character", std::string(508, 'a'), 300, {1, 0}},
      // Unit 3 full as above, then one full-width character and 254 line feeds fill unit 4.
      {"a later unit filled exactly", std::string(254, '\n') + Sjis("あ") + std::string(254, '\n'), 40, {255, 254, 0}},
  };
  // ConvertUnit reports two line starts for "a\n", but the directory entry holds 1, because no
  // text follows the second. When the text fills a unit exactly, the empty unit after it is the
  // last one, so the full unit loses nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Body b({5}, c.text, c.charsPerLine);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.Length(), 4 * (2 + c.counts.size()) - 6);
    for (size_t i = 0; i < c.counts.size(); ++i) EXPECT_EQ(b.LineCount(3 + int(i)), c.counts[i]) << i;
  }
}

}  // namespace
}  // namespace rovak
