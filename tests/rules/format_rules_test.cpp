/*
 * Tests the path from command-line arguments to a checked document format. The arguments give a
 * file name and optional format fields, the fields are laid over the defaults of a new document,
 * and the result is checked against the maxima of its paper. The check returns 0 for a format that
 * fits, or else a number from 2 to 8 for the field at fault.
 */
#include "rules/format_rules.h"

#include <gtest/gtest.h>

#include "base/charset.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

TEST(FormatOptions, TheLastFileNameWinsAndOptionsAreRead) {
  test::TempDir dir;
  std::string absolute = dir.Write("abs.txt", "x");
  struct Case {
    std::vector<std::string> args;
    std::string file;
    // The order follows the letters P, D, T, U, L, J, G. An empty entry means the option was not
    // given, which differs from 0: /Gz has no digits and still gives 0. Reading stops at the first
    // character after the number, so /J40x gives 40, and a number too large for int16_t becomes
    // 32767.
    std::array<std::optional<int16_t>, kFormatFields> options;
  } cases[] = {
      {{}, "lwtmp.txt", {}},
      {{"a.txt", "b.txt"}, "b.txt", {}},
      {{"/P2", "/d2", "/T1", "/U 7", "/l\t-3", "/J40x", "/Gz"}, "lwtmp.txt", {2, 2, 1, 7, -3, 40, 0}},
      {{"/J30", "/J+35"}, "lwtmp.txt", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 35}},
      {{"/X5", "/", "/?"}, "lwtmp.txt", {}},
      {{"m.txt", absolute}, absolute, {}},
      {{"/Users/memo.txt", "/J/40"}, "/J/40", {}},  // a path with a folder is never an option
      {{"/J99999999999"}, "lwtmp.txt", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, int16_t(32767)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InputFileName(c.args), c.file);
    EXPECT_EQ(ReadFormatOptions(c.args).field, c.options) << c.args.size();
  }
}

TEST(FormatOptions, ANewDocumentStartsFromItsDefaultsWithTheOptionsOverThem) {
  const FormatSettings f = NewDocumentFormat("memo.txt", ClockAt(2000, 1, 9, 23, 5), ReadFormatOptions({"/J20", "/G5"}));
  EXPECT_EQ(f.paperSize, 1);
  EXPECT_EQ(f.paperOrientation, 1);
  EXPECT_EQ(f.writingDirection, 1);
  EXPECT_EQ(f.topMargin, 5);
  EXPECT_EQ(f.leftMargin, 8);
  EXPECT_EQ(f.charsPerLine, 20);
  EXPECT_EQ(f.linesPerPage, 5);
  // The stamp is day 09, hour 23 plus one, minute 05. With 2 + 8 + 6 = 16 characters before it
  // ends, four full-width blanks fill the title to 20.
  EXPECT_EQ(std::string(f.title), Sjis("変換ｍｅｍｏ．ｔｘｔ０９２４０５　　　　"));
}

TEST(CheckFormatSums, SumsThatFitAndSumsThatDoNot) {
  struct Case {
    int16_t paper, orientation, direction, top, left, chars, lines;
    int line;
  } cases[] = {
      {1, 1, 1, 5, 8, 44, 30, 0},  // A4 portrait: 44 + 8 = 52 fits
      {1, 1, 1, 5, 8, 45, 30, 7},
      {3, 2, 1, 5, 8, 40, 16, 0},  // B5 landscape: 16 + 5 = 21 fits
      {3, 2, 1, 5, 8, 40, 17, 8},
      {3, 2, 1, 5, 8, 60, 17, 7},  // both too large: characters first
      {2, 2, 2, 0, 0, 90, 30, 0},
      {1, 1, 1, 5, 8, 0, 30, 7},   // no characters on a line
      {1, 1, 1, 5, 8, 40, 0, 8},   // no lines on a page
      {1, 1, 1, 5, 8, -4, 30, 7},
      {1, 1, 1, 5, -1, 40, 30, 6},  // negative margins, from the command line
      {1, 1, 1, -1, 8, 40, 30, 5},
      {4, 1, 1, 5, 8, 40, 30, 2},  // values the form does not offer
      {0, 1, 1, 5, 8, 40, 30, 2},
      {1, 3, 1, 5, 8, 40, 30, 3},
      {1, 1, 0, 5, 8, 40, 30, 4},
  };
  for (const Case& c : cases) {
    FormatSettings f;
    f.paperSize = c.paper, f.paperOrientation = c.orientation, f.writingDirection = c.direction;
    f.topMargin = c.top, f.leftMargin = c.left, f.charsPerLine = c.chars, f.linesPerPage = c.lines;
    FormatLimits limits;
    // These are the A4 portrait maxima, so for papers 4 and 0 the sums 40 + 8 = 48 and 30 + 5 = 35
    // would fit, and the result 2 can come only from the paper size.
    limits.maxCharsPerLine = 52;  // an unknown paper keeps the maxima it had
    limits.maxLinesPerPage = 35;
    SetPaperLimits(f, limits);
    EXPECT_EQ(CheckFormatSums(f, limits), c.line) << c.paper << "/" << c.orientation << " " << c.chars << " " << c.lines;
  }
}

TEST(PaperLimits, EachPaperTakesItsLargestFormatAndRefusesOneMore) {
  // The paper maxima: size, orientation, characters per line, lines per page.
  struct Paper {
    int16_t size, orientation, chars, lines;
  } papers[] = {
      {1, 1, 52, 35}, {1, 2, 74, 24},  // A4 portrait, landscape
      {2, 1, 63, 42}, {2, 2, 90, 30},  // B4
      {3, 1, 44, 30}, {3, 2, 64, 21},  // B5
  };
  for (const Paper& p : papers) {
    SCOPED_TRACE(testing::Message() << p.size << "/" << p.orientation);
    FormatSettings f;
    f.paperSize = p.size, f.paperOrientation = p.orientation, f.writingDirection = 1;
    f.topMargin = 5, f.leftMargin = 8;
    const FormatLimits limits = PaperLimits(f);
    EXPECT_EQ(limits.maxCharsPerLine, p.chars);
    EXPECT_EQ(limits.maxLinesPerPage, p.lines);
    // The margins count against the maxima: A4 portrait leaves 52 - 8 = 44 characters and 35 - 5 =
    // 30 lines.
    f.charsPerLine = static_cast<int16_t>(p.chars - 8), f.linesPerPage = static_cast<int16_t>(p.lines - 5);
    EXPECT_EQ(CheckFormatSums(f, limits), 0);
    ++f.charsPerLine;
    EXPECT_EQ(CheckFormatSums(f, limits), 7);
    // The characters must go back to a fitting value first, because their error 7 is reported
    // before the 8 for the lines.
    --f.charsPerLine, ++f.linesPerPage;
    EXPECT_EQ(CheckFormatSums(f, limits), 8);
    // Without margins the paper's own maxima fit.
    f.topMargin = f.leftMargin = 0;
    f.charsPerLine = p.chars, f.linesPerPage = p.lines;
    EXPECT_EQ(CheckFormatSums(f, limits), 0);
    ++f.charsPerLine;
    EXPECT_EQ(CheckFormatSums(f, limits), 7);
    --f.charsPerLine, ++f.linesPerPage;
    EXPECT_EQ(CheckFormatSums(f, limits), 8);
  }
}

}  // namespace
}  // namespace rovak
