#include "screens/format_form.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "driver/program.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "screens/key_trace.h"

namespace rovak {
namespace {

constexpr char CR = 0x0D, ESC = 0x1B, UP = 0x0B, DOWN = 0x0A, BS = 0x08;

using TracingConsole = test::KeyTrace;

struct Bench {
  explicit Bench(std::string keys) : console(std::move(keys)) {
    FormatSettings& f = run.formatSettings;
    f.paperSize = 1, f.paperOrientation = 1, f.writingDirection = 1;
    f.topMargin = 5, f.leftMargin = 8, f.charsPerLine = 40, f.linesPerPage = 30;
    std::string title = Sjis("変換ＭＥＭＯ．ＴＸＴ０９２４０５　　　　");
    std::copy(title.begin(), title.end(), f.title);
    run.inputFileNameSjis = "A:\\DIR\\MEMO.TXT";
  }
  TracingConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  Run run{console, clock};
  const test::Screen& screen() const { return console.screen(); }
  std::string Row(int r) const { return screen().Row(r); }
};

std::string At(int column, const char* utf8) { return std::string(column - 1, ' ') + Sjis(utf8); }

TEST(FormatForm, ANewDocumentStartsWithItsDefaultsAndTheA4Maxima) {
  Bench b({CR});
  EXPECT_EQ(RunFormatForm(b.run), 0);
  EXPECT_EQ(b.Row(2), At(24, "【　書　　式　　設　　定　】"));
  EXPECT_EQ(b.Row(4), At(21, "ＯＫ？    ( 決定:ﾘﾀｰﾝｷｰ  取消:ESC )"));
  EXPECT_EQ(b.Row(6), At(8, "用紙サイズ： 1 (1:A4   2:B4   3:B5)     /Pn"));
  EXPECT_EQ(b.Row(7), At(8, "用紙方向　： 1 (1:縦方向　2:横方向)     /Dn"));
  EXPECT_EQ(b.Row(8), At(8, "縦書／横書： 1 (1:横書　  2:縦書)       /Tn"));
  EXPECT_EQ(b.Row(9), "");
  EXPECT_EQ(b.Row(10), At(8, "上余白　　：   5 字   (最大  10 字まで) /Unn"));
  EXPECT_EQ(b.Row(11), At(8, "左余白　　：   8 字   (最大  12 字まで) /Lnn"));
  EXPECT_EQ(b.Row(12), At(8, "字数／行　：  40 字   (最大  44 字まで) /Jnn"));
  EXPECT_EQ(b.Row(13), At(8, "行数／頁　：  30 行   (最大  30 行まで) /Gnn"));
  EXPECT_EQ(b.Row(15), At(7, "タイトル　： 変換ＭＥＭＯ．ＴＸＴ０９２４０５　　　　"));
  EXPECT_EQ(b.Row(16), At(7, "MS-DOSﾌｧｲﾙ： A:\\DIR\\MEMO.TXT"));
  EXPECT_EQ(b.console.at, (std::vector<std::pair<int, int>>{{4, 28}}));
  EXPECT_EQ(b.screen().bells(), 0);
  EXPECT_FALSE(b.screen().cursorHidden());
  EXPECT_EQ(b.run.formatLimits.maxCharsPerLine, 52);
  EXPECT_EQ(b.run.formatLimits.maxLinesPerPage, 35);
}

TEST(FormatForm, LeavingThePaperOrOrientationLineRedrawsTheMaxima) {
  // B4: 63 - 8 and 42 - 5.
  Bench b4({DOWN, '2', UP, CR});
  EXPECT_EQ(RunFormatForm(b4.run), 0);
  EXPECT_EQ(b4.run.formatSettings.paperSize, 2);
  EXPECT_EQ(b4.screen().Text(6, 21, 1), "2");
  EXPECT_EQ(b4.screen().Text(10, 37, 2), "10");
  EXPECT_EQ(b4.screen().Text(11, 37, 2), "12");
  EXPECT_EQ(b4.screen().Text(12, 37, 2), "55");
  EXPECT_EQ(b4.screen().Text(13, 37, 2), "37");

  // A4 landscape: 74 - 8 and 24 - 5; 30 lines no longer fit, CR goes to line 8.
  Bench a4l({DOWN, DOWN, '2', UP, UP, CR, '1', '9', CR, CR});
  EXPECT_EQ(RunFormatForm(a4l.run), 0);
  EXPECT_EQ(a4l.screen().Text(12, 37, 2), "66");
  EXPECT_EQ(a4l.screen().Text(13, 37, 2), "19");
  EXPECT_EQ(a4l.screen().bells(), 2);
  EXPECT_EQ(a4l.console.at[6], std::make_pair(13, 23));  // on lines per page after the refusal
  EXPECT_EQ(a4l.run.formatSettings.linesPerPage, 19);
  EXPECT_EQ(a4l.screen().Text(11, 37, 2), "12");

  // A margin changed on line 6 shows in the maxima only once a choice line is left.
  Bench m({DOWN, DOWN, DOWN, DOWN, DOWN, '2', CR, UP, UP, UP, UP, UP, UP, CR});
  EXPECT_EQ(RunFormatForm(m.run), 0);
  EXPECT_EQ(m.screen().Text(12, 37, 2), "50");
}

// A console that smudges the maxima on the screen just before it hands out
// the key at read `smudgeAt`, so that only a redraw after that key brings them back.
struct Smudging : test::KeyTrace {
  Smudging(std::string keys, size_t smudgeAt) : KeyTrace(std::move(keys)), smudgeAt(smudgeAt) {}
  uint8_t ReadKey() override {
    if (at.size() == smudgeAt) {
      const int row = screen().row(), column = screen().column();
      screen().Feed("\x1b[10;37H??\x1b[11;37H??\x1b[12;37H??\x1b[13;37H??");
      screen().Feed("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    }
    return KeyTrace::ReadKey();
  }
  size_t smudgeAt;
};

TEST(FormatForm, EscapeOnAChoiceLineRedrawsTheMaxima) {
  // Down to line 2, 3 or 4, ESC there (the smudged key), then back up and accept.
  for (int line = 2; line <= 4; ++line) {
    SCOPED_TRACE(line);
    std::string keys(line - 1, DOWN);
    keys += ESC;
    keys += std::string(line - 1, UP);
    keys += CR;
    FormatSettings defaults = Bench("").run.formatSettings;
    Smudging console(keys, line - 1);
    FixedClock clock = ClockAt(2000, 1, 1);
    rovak::Run run{console, clock};
    run.formatSettings = defaults;
    run.formatSettings.leftMargin = 2;  // so that the characters' maximum reads 50
    EXPECT_EQ(RunFormatForm(run), 0);
    const test::Screen& afterEscape = console.seen.at(line);
    EXPECT_EQ(console.at.at(line), console.at.at(line - 1));  // still on the same line
    EXPECT_EQ(afterEscape.Text(10, 37, 2), "10");
    EXPECT_EQ(afterEscape.Text(11, 37, 2), "12");
    EXPECT_EQ(afterEscape.Text(12, 37, 2), "50");
    EXPECT_EQ(afterEscape.Text(13, 37, 2), "30");
    EXPECT_EQ(run.formatSettings.paperSize, 1);
  }
}

TEST(FormatForm, B5LandscapeRefuses17LinesAndTakes16) {
  Bench b({CR, '1', '6', DOWN, CR});
  b.run.formatSettings.paperSize = 3;
  b.run.formatSettings.paperOrientation = 2;
  b.run.formatSettings.linesPerPage = 17;
  EXPECT_EQ(RunFormatForm(b.run), 0);
  EXPECT_EQ(b.screen().bells(), 2);
  EXPECT_EQ(b.console.at, (std::vector<std::pair<int, int>>{{4, 28}, {13, 23}, {13, 23}, {13, 23}, {4, 28}}));
  EXPECT_EQ(b.run.formatSettings.linesPerPage, 16);
  EXPECT_EQ(b.screen().Text(13, 37, 2), "16");  // 21 - 5
}

TEST(FormatForm, LineMovesAndEscapeInsideAField) {
  Bench b({UP, DOWN, UP, DOWN, CR, DOWN, CR, DOWN, '3', ESC, CR, DOWN, DOWN, 'x', DOWN, '4', UP, CR});
  EXPECT_EQ(RunFormatForm(b.run), 0);
  const std::vector<std::pair<int, int>> expected = {
      {4, 28},   // UP on line 1 rings twice
      {4, 28},   // DOWN
      {6, 21},   // UP from line 2 back to line 1
      {4, 28},   // DOWN
      {6, 21},   // CR
      {7, 21},   // DOWN
      {8, 21},   // CR
      {10, 23},  // DOWN
      {11, 23},  // '3'
      {11, 23},  // ESC: the same field again, its value unchanged
      {11, 23},  // CR
      {12, 23},  // DOWN
      {13, 23},  // DOWN from line 8 leads to line 1
      {4, 28},   // 'x' rings twice
      {4, 28},   // DOWN
      {6, 21},   // '4' is no paper: one bell, the value stays
      {6, 21},   // UP
      {4, 28},   // CR
  };
  EXPECT_EQ(b.console.at, expected);
  EXPECT_EQ(b.screen().bells(), 5);
  EXPECT_EQ(b.run.formatSettings.leftMargin, 8);
  EXPECT_EQ(b.screen().Text(11, 22, 2), " 8");
  EXPECT_EQ(b.run.formatSettings.paperSize, 1);
  EXPECT_EQ(b.screen().Text(6, 21, 1), "1");
}

TEST(FormatForm, EscapeOnTheFirstLineEndsTheProgram) {
  Bench b({DOWN, '3', UP, ESC});
  try {
    RunFormatForm(b.run);
    FAIL() << "the form returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kExitFailed);
  }
  EXPECT_EQ(b.Row(22), Sjis("中断しました。・・・・・"));
  EXPECT_EQ(b.run.formatSettings.paperSize, 3);
}

TEST(FormatForm, AFormatTheFormDoesNotOfferIsSentToItsLine) {
  // /P7 and /L-2 from the command line: the paper first, then the margin.
  Bench b({CR, '3', DOWN, UP, UP, CR, BS, BS, '4', UP, UP, UP, UP, UP, CR});
  b.run.formatSettings.paperSize = 7;
  b.run.formatSettings.leftMargin = -2;
  b.run.formatSettings.linesPerPage = 25;
  b.run.formatLimits = FormatLimits{};
  EXPECT_EQ(RunFormatForm(b.run), 0);
  EXPECT_EQ(b.console.at[1], std::make_pair(6, 21));
  EXPECT_EQ(b.console.at[6], std::make_pair(11, 23));
  EXPECT_EQ(b.run.formatSettings.paperSize, 3);
  EXPECT_EQ(b.run.formatSettings.leftMargin, 4);
  EXPECT_EQ(b.screen().bells(), 4);
  EXPECT_EQ(b.screen().Text(12, 37, 2), "40");  // 44 - 4 once a choice line is left
}

TEST(FormatForm, TheFileNameKeepsToItsRow) {
  Bench b({CR});
  b.run.inputFileNameSjis = std::string(60, 'd') + Sjis("日本語のファイル名.txt");
  b.run.formatSettings.title[0] = '\x1b';  // a crafted title cannot reach the terminal as a sequence
  EXPECT_EQ(RunFormatForm(b.run), 0);
  EXPECT_EQ(b.Row(16).size(), 79u);  // a double-byte character that would cross column 80 is left out
  EXPECT_EQ(b.Row(17), "");
  EXPECT_EQ(b.screen().Text(15, 20, 1), "?");
}

}  // namespace
}  // namespace rovak
