/*
 * Checks the bytes Translate returns for PC-98 escape sequences and for Shift-JIS text. Every test
 * builds its own TerminalOutput, so what one call leaves for the next, such as half a character,
 * stays within that test. The fixture sets a UTF-8 locale before each test and the C locale after
 * it.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "base/charset.h"
#include "host/terminal.h"

namespace rovak {
namespace {

class TerminalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(TerminalOutputTest, MapsThePc98Sequences) {
  TerminalOutput out(TerminalCharset::Utf8);
  EXPECT_EQ(out.Translate("\x1b[>5h\x1b[>5l"), "\x1b[?25l\x1b[?25h");
  EXPECT_EQ(out.Translate("\x1b[2J"), "\x1b[2J\x1b[H");
  EXPECT_EQ(out.Translate("\x1b[3;5H\x1b[46m\x1b[m"), "\x1b[3;5H\x1b[46m\x1b[m");
}

TEST_F(TerminalOutputTest, ConvertsShiftJisToUtf8) {
  TerminalOutput out(TerminalCharset::Utf8);
  EXPECT_EQ(out.Translate(Sjis("文書 ﾃｷｽﾄ \\")), "文書 ﾃｷｽﾄ \\");
}

TEST_F(TerminalOutputTest, PassesBytesWhenTheLocaleIsNotUtf8) {
  TerminalOutput out(TerminalCharset::Sjis);
  std::string sjis = Sjis("文書");
  EXPECT_EQ(out.Translate(sjis), sjis);
}

TEST_F(TerminalOutputTest, ADoubleByteCharacterSplitAcrossWritesStillConverts) {
  TerminalOutput out(TerminalCharset::Utf8);
  std::string sjis = Sjis("書");
  EXPECT_EQ(out.Translate(sjis.substr(0, 1)), "");
  EXPECT_EQ(out.Translate(sjis.substr(1)), "書");
}

// From column 10 the layout gives the arrow columns 10 and 11, so "x" belongs in column 12, while
// the terminal's own cursor has only reached 11.
TEST_F(TerminalOutputTest, KeepsTheLayoutColumnAfterANarrowDoubleByteCharacter) {
  TerminalOutput out(TerminalCharset::Utf8);
  // "→" takes two bytes but one terminal column: the cursor is put where the layout expects.
  EXPECT_EQ(out.Translate("\x1b[1;10H" + Sjis("→") + "x"), "\x1b[1;10H→\x1b[12Gx");
}

TEST_F(TerminalOutputTest, BytesWithoutACharacterShowAsQuestionMarks) {
  TerminalOutput out(TerminalCharset::Utf8);
  EXPECT_EQ(out.Translate("\x80"), "?");  // would be a C1 control
  // The literal is in two pieces because "\xFDa" would be read as one hex escape.
  EXPECT_EQ(out.Translate("\xFD" "a"), "?a");
  EXPECT_EQ(out.Translate("\x81\x1b[m"), "?\x1b[m");  // a lead byte without its trail byte
}

}  // namespace
}  // namespace rovak
