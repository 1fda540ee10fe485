/*
 * Runs the program with scripted keys and checks what is left afterwards: the exit status, the
 * screen, the function key table and the sectors written. RunProgram changes the key table while
 * it works and has to put it back however it ends, so many tests look at the table last. The first
 * part uses a bare bench for early endings and for single screen functions; the second part uses a
 * document disk and a real text file to reach the last confirmation.
 */
#include "driver/program.h"

#include <gtest/gtest.h>

#include "screens/run_state.h"
#include "screens/selection.h"
#include "screens/console.h"
#include "base/charset.h"
#include "image/image_device.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

struct Bench {
  // The run keeps using the console and clock it is given, so they are declared before it and are
  // constructed first.
  explicit Bench(std::string keys = {}) : console(std::move(keys)) {}
  test::ScriptedConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  Run run{console, clock};
};

// A counting device: the run must not have written anything.
struct CountingDisk : ImageDevice {
  CountingDisk() : ImageDevice(FormattedImage()) {}
  int writes = 0;
  uint8_t Write(const SectorAddress& a, Density d, std::span<const uint8_t> data) override {
    ++writes;
    return ImageDevice::Write(a, d, data);
  }
};

// A run ends either by returning its status or by throwing ProgramEnd from somewhere deeper. Both
// are reduced to one status here.
int Ends(Run& run, const std::vector<std::string>& args = {}) {
  try {
    return RunProgram(run, args);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

void ExpectAbortLines(const test::Screen& s, const std::string& status) {
  EXPECT_EQ(s.Row(21), status);
  EXPECT_EQ(s.Row(22), Sjis("中断しました。・・・・・"));
  EXPECT_GE(s.bells(), 1);
}

// The allocation fails before the function keys are changed, so there is nothing to restore and
// the table is never written.
TEST(Program, AMemoryFailureAbortsWithoutTouchingTheKeys) {
  Bench b;
  b.run.allocate = [](size_t) -> uint8_t* { return nullptr; };
  EXPECT_EQ(Ends(b.run), 1);
  EXPECT_EQ(b.console.screen().Row(5), Sjis("メモリ確保できませんでした。"));
  ExpectAbortLines(b.console.screen(), " FDno: 0  Cilinder: 00   Head: 0   Sector: 00  Status: 0000");
  EXPECT_EQ(b.console.tableWrites(), 0);
}

TEST(Program, EscAtTheDrivePromptEndsTheRun) {
  Bench b("\x1b");
  CountingDisk disk;
  b.run.units[0] = &disk;
  b.run.units[1] = &disk;
  EXPECT_EQ(Ends(b.run), 1);
  const auto& s = b.console.screen();
  EXPECT_EQ(s.Row(2), Sjis("LANWORDのFD ( B, C, ) ＞"));
  ExpectAbortLines(s, " FDno: 0  Cilinder: 00   Head: 0   Sector: 00  Status: 0000");
  // The two table writes are the change at the start and the restoration at the end.
  EXPECT_EQ(disk.writes, 0);
  // The keys were changed while the program ran and are back as they were.
  EXPECT_EQ(b.console.tableWrites(), 2);
  EXPECT_EQ(b.console.table(), DefaultFunctionKeys());
}

TEST(Program, TheKeysAreChangedWhileTheProgramRuns) {
  struct KeyWatch : test::ScriptedConsole {
    using ScriptedConsole::ScriptedConsole;
    FunctionKeyTable during{};
    uint8_t ReadKey() override {
      // Each key read takes a new copy of the table, so the copy left at the end shows the keys as
      // they were at the last prompt.
      during = table();
      return ScriptedConsole::ReadKey();
    }
  } console("\x1b");
  FixedClock clock = ClockAt(2000, 1, 1);
  rovak::Run run(console, clock);
  EXPECT_EQ(Ends(run), 1);
  EXPECT_EQ(console.during[fkey::kIns], 0);
  EXPECT_EQ(console.during[fkey::kDel], 0x08);
  EXPECT_EQ(console.during[fkey::kDel + 1], 0);
  EXPECT_EQ(console.during[fkey::kUp], 0x0B);
}

TEST(Program, TitleLinesSpanTheScreen) {
  Bench b;
  DrawTitleLines(b.run);
  const auto& s = b.console.screen();
  EXPECT_EQ(s.Text(1, 1, 44), Sjis("【 ROVAK Ver0.1 MS-DOSﾃｷｽﾄ→LANWORDｺﾝﾊﾞｰﾀ 】"));
  EXPECT_EQ(s.Text(24, 69, 8), Sjis("ESC:終了"));
  EXPECT_NE(b.console.output().find("\x1b[46m"), std::string::npos);
  EXPECT_EQ(b.console.output().substr(b.console.output().size() - 3), "\x1b[m");
  // Both bars are 80 columns wide.
  std::string out = b.console.output();
  // Skips the five bytes of the colour sequence. In Shift JIS a character has as many bytes as it
  // takes screen columns, so the byte distance to the next cursor move is the width of the bar.
  size_t bar = out.find("\x1b[46m") + 5;
  EXPECT_EQ(out.find("\x1b[24;1H") - bar, 80u);
}

// Three answers: 1 for Y in either case, -1 for Esc and 0 for other keys, Enter included. On 0 the
// cursor is left at the start of row 16.
TEST(Console, AskYesNo) {
  struct Case {
    char key;
    int answer;
  } cases[] = {{'Y', 1}, {'y', 1}, {'\x1b', -1}, {'n', 0}, {'N', 0}, {'\r', 0}, {'3', 0}};
  for (auto c : cases) {
    Bench b(std::string(1, c.key));
    EXPECT_EQ(AskYesNo(b.run), c.answer) << c.key;
    if (c.answer == 0) {
      EXPECT_EQ(b.console.screen().row(), 16);
      EXPECT_EQ(b.console.screen().column(), 1);
    }
    // On 1 and -1 the key must not be echoed. For Esc this also means that no escape sequence is
    // sent.
    EXPECT_TRUE(b.console.output().find(c.key) == std::string::npos || c.answer == 0);
  }
}

// Drive letters count from B for unit 0, so units 1 and 3 are offered as C and E.
TEST(Console, ChooseDriveTakesOnlyOfferedLetters) {
  Bench b;
  ImageDevice disk(FormattedImage());
  b.run.units[1] = &disk;
  b.run.units[3] = &disk;
  BuildDriveList(b.run);
  EXPECT_STREQ(b.run.driveLetters, "CE");
  EXPECT_EQ(ChooseDrive(b.run, 'B'), 0);
  EXPECT_EQ(b.console.screen().bells(), 1);
  EXPECT_EQ(ChooseDrive(b.run, 'E'), 1);
  // The unit number is stored, 3 for E, and not the letter's position in the offered list, which
  // is 1.
  EXPECT_EQ(b.run.disk.drive.driveUnit, 3);
}

}  // namespace
}  // namespace rovak

#include "support/document_check.h"
#include "support/lanword_fixture.h"

namespace rovak {
namespace {

// The keys choose drive B, accept the new document row, accept the form and then press Esc at the
// last question.
TEST(Program, EscAtTheLastConfirmationWritesNothing) {
  test::TempDir dir;
  std::string text = dir.Write("memo.txt", "abc\r\n");
  test::DiskRun d(test::LanwordImage(), "B\r\r\x1b");
  d.run.textBuffer.reset();  // the program allocates its own
  EXPECT_EQ(Ends(d.run, {text}), 1);
  const auto& s = d.console.screen();
  auto at = [&](int row, int column, const char* utf8) {
    std::string text = Sjis(utf8);
    EXPECT_EQ(s.Text(row, column, static_cast<int>(text.size())), text) << utf8;
  };
  at(18, 6, "索引No.1 に書き込みます。");
  at(19, 6, "・・・・・・・変換を中止します・・・・・・・");
  EXPECT_EQ(s.Row(22), Sjis("中断しました。・・・・・"));
  // Compares just the 20 characters before the cylinder number, as the position shown depends on
  // the last sector the run used.
  EXPECT_EQ(s.Row(21).substr(0, 20), " FDno: 0  Cilinder: ");
  EXPECT_TRUE(test::WrittenSectors(d.device.image()).empty());
  EXPECT_EQ(d.console.table(), DefaultFunctionKeys());
}

// Running out of keys has to end like Esc, with status 1 and an untouched disk, and not wait for
// input or go on to write.
TEST(Program, KeysThatRunOutInsideAFormFieldCancelTheRun) {
  test::TempDir dir;
  std::string text = dir.Write("memo.txt", "abc\n");
  // The drive, the new document, down to the paper line: then the script ends.
  test::DiskRun d(test::LanwordImage(), "B\r\n");
  d.run.textBuffer.reset();
  EXPECT_EQ(Ends(d.run, {text}), 1);
  EXPECT_EQ(d.console.screen().Row(22), Sjis("中断しました。・・・・・"));
  EXPECT_TRUE(test::WrittenSectors(d.device.image()).empty());
}

// Even N goes ahead here, unlike in AskYesNo: Esc is the one key that cancels at this point.
TEST(Program, AnyKeyButEscAtTheLastConfirmationWrites) {
  for (char k : {'N', '\r', 'y'}) {
    test::TempDir dir;
    std::string text = dir.Write("memo.txt", "abc\n");
    test::DiskRun d(test::LanwordImage(), std::string("B\r\r") + k);
    d.run.textBuffer.reset();
    EXPECT_EQ(Ends(d.run, {text}), 0) << k;
    EXPECT_FALSE(test::WrittenSectors(d.device.image()).empty());
    EXPECT_EQ(test::DocumentCount(d.device.image()), 1);
    EXPECT_EQ(test::ExpectDirectoryUnit(d.device.image(), 1), 3);
    EXPECT_EQ(d.console.table(), DefaultFunctionKeys());
  }
}

}  // namespace
}  // namespace rovak
