// Whole runs of the real rovak binary on a pseudo-terminal over image files,
// the screens checked as a terminal shows them.
#ifdef ROVAK_HAVE_VTERM
#include <gtest/gtest.h>

#include <memory>

#include "driver/program.h"
#include "base/charset.h"
#include "support/document_check.h"
#include "support/lanword_fixture.h"
#include "support/pty_run.h"
#include "support/vterm_screen.h"

namespace rovak {
namespace {

using namespace std::chrono_literals;

// Must be the same moment as the clock in Predicted, since the title of a new document carries the
// time: day 09, hour 23 + 1 = 24, minute 05 gives 092405.
const std::vector<std::string> kEnv = {"TZ=UTC", "SOURCE_DATE_EPOCH=1715295900"};  // 2024-05-09 23:05

// Index numbers 1 and 2 are taken, so a new document gets number 3.
test::FixtureDisk TwoDocuments() {
  test::FixtureDisk disk;
  disk.volumeName = "WORK";
  disk.documents = {{.slot = 1, .cylinders = {2, 3}, .units = 16, .title = "会議の記録"},
                    {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5}, .title = "予定"}};
  return disk;
}

// One fresh disk and text for each run. Members are initialised in the order they are declared, so
// dir has to come before text, which is written into it. The image on disk changes with the run,
// while before keeps the starting state to compare with.
struct Files {
  test::TempDir dir;
  std::string text = dir.Write("memo.txt", Sjis("本日は晴天なり。\r\nABC ｶﾅ\r\n"));
  std::string image;
  DiskImage before = test::LanwordImage(TwoDocuments());
  Files() { image = test::WriteRawImage(dir, "disk.img", before); }
};

// The image the same keys leave when the program runs in-process over the same disk.
DiskImage Predicted(const Files& f, const std::string& keys) {
  test::DiskRun d(f.before, keys);
  d.clock = ClockAt(2024, 5, 9, 23, 5);
  // The program may end by throwing ProgramEnd. That is swallowed here because only the image it
  // leaves is wanted.
  try {
    RunProgram(d.run, {f.text});
  } catch (const ProgramEnd&) {
  }
  return d.device.image();
}

// Replays the whole output from the start of the run into a new screen, so the result is what the
// terminal shows at this point.
std::unique_ptr<test::VtermScreen> ScreenOf(const test::PtyRun& run) {
  auto s = std::make_unique<test::VtermScreen>();
  s->Feed(run.output());
  return s;
}

TEST(WholeRunOnATerminal, ANewDocument) {
  Files f;
  test::PtyRun run(ROVAK_BINARY, {"--drive", "B=" + f.image, f.text}, "C.UTF-8", kEnv);
  ASSERT_TRUE(run.WaitFor(" ) ＞ "));
  run.Send("b");
  ASSERT_TRUE(run.WaitFor("画面移動 ) ＞"));
  // The text waited for need not be the last thing drawn, so the rest is collected before the
  // screen is examined.
  run.Drain(100ms);
  auto list = ScreenOf(run);
  EXPECT_EQ(list->Row(2), " 0: 0000000000  【　新　規　文　書　】　　　　　　　　　  Ａ４縦  標準") << list->Dump();
  EXPECT_EQ(list->Row(3).find(" 1: WORK000001  会議の記録"), 0u);
  EXPECT_EQ(list->Row(4).substr(0, 16), " 2: WORK000002  ");
  // The arrows are one terminal column each but two in the layout.
  EXPECT_EQ(list->Row(23), "番号で選択してください。( ↑ ↓ :画面移動 ) ＞　");

  run.Send("\r");
  ASSERT_TRUE(run.WaitFor("MS-DOSﾌｧｲﾙ"));
  run.Drain(100ms);
  auto form = ScreenOf(run);
  EXPECT_EQ(form->Text(2, 24, 28), "【　書　　式　　設　　定　】") << form->Dump();
  EXPECT_EQ(form->Row(12), "       字数／行　：  40 字   (最大  44 字まで) /Jnn");
  // The name after its folders, the day, the hour plus one, the minute.
  EXPECT_NE(form->Row(15).find("タイトル　： 変換ｍｅｍｏ．ｔｘｔ０９２４０５"), std::string::npos);
  EXPECT_EQ(form->cursorRow(), 4);
  EXPECT_EQ(form->cursorColumn(), 28);

  run.Send("\r");
  ASSERT_TRUE(run.WaitFor("(中止 = ESC)　＞＞"));
  run.Drain(100ms);
  EXPECT_EQ(ScreenOf(run)->Row(18), "     索引No.3 に書き込みます。");
  // "n" is no refusal here: this prompt cancels on ESC, and the run goes on to write the document.
  run.Send("n");
  EXPECT_EQ(run.Wait(), kExitWritten) << run.output();
  EXPECT_EQ(run.Stty(), run.sttyBefore());
  auto written = test::ReadRawImage(f.image);
  // The keys given to Predicted must be the ones sent above, in the same order, or the two images
  // cannot be compared.
  EXPECT_TRUE(test::DifferingSectors(Predicted(f, "b\r\rn"), written).empty());
  EXPECT_EQ(test::DocumentCount(written), 3);
  EXPECT_EQ(test::ExpectDirectoryUnit(written, 3), 3);
  // Matching the prediction is not enough, as two runs that wrote nothing would match too.
  EXPECT_FALSE(test::DifferingSectors(f.before, written).empty());
}

TEST(WholeRunOnATerminal, AnOverwriteAfterYes) {
  Files f;
  test::PtyRun run(ROVAK_BINARY, {"--drive", "B=" + f.image, f.text}, "C.UTF-8", kEnv);
  ASSERT_TRUE(run.WaitFor(" ) ＞ "));
  run.Send("B");
  ASSERT_TRUE(run.WaitFor("画面移動 ) ＞"));
  // A document is chosen by its number followed by Return; Return alone takes the new-document
  // row.
  run.Send("2\r");
  ASSERT_TRUE(run.WaitFor("( Y / N ) "));
  run.Drain(100ms);
  auto confirm = ScreenOf(run);
  EXPECT_EQ(confirm->Row(3).substr(0, 12), "WORK000002  ") << confirm->Dump();
  EXPECT_EQ(confirm->Row(5), "既存文書の、用紙サイズ、１行字数、行数以外の書式・修飾は失われます。");
  EXPECT_EQ(confirm->Row(7), "標準文書として上書きして、よろしいですか？ ( Y / N )");
  run.Send("y");
  ASSERT_TRUE(run.WaitFor("MS-DOSﾌｧｲﾙ"));
  run.Send("\r");
  ASSERT_TRUE(run.WaitFor("＞＞"));
  run.Send("\r");
  EXPECT_EQ(run.Wait(), kExitWritten) << run.output();
  auto written = test::ReadRawImage(f.image);
  EXPECT_TRUE(test::DifferingSectors(Predicted(f, "B2\ry\r\r"), written).empty());
  // Still two documents: the text replaced number 2 and no index number was added.
  EXPECT_EQ(test::DocumentCount(written), 2);
  EXPECT_EQ(test::ExpectDirectoryUnit(written, 2), 3);
}

TEST(WholeRunOnATerminal, EveryCancelLeavesTheImageAndTheTerminal) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for, then send
  } cases[] = {
      {"ESC at the drive prompt", {{" ) ＞ ", "\x1b"}}},
      {"ESC at the list", {{" ) ＞ ", "B"}, {"画面移動 ) ＞", "\x1b"}}},
      {"N at the overwrite question", {{" ) ＞ ", "B"}, {"画面移動 ) ＞", "1\r"}, {"( Y / N ) ", "n"}}},
      {"ESC on the form", {{" ) ＞ ", "B"}, {"画面移動 ) ＞", "\r"}, {"MS-DOSﾌｧｲﾙ", "\x1b"}}},
      {"ESC at the last confirmation", {{" ) ＞ ", "B"}, {"画面移動 ) ＞", "\r"}, {"MS-DOSﾌｧｲﾙ", "\r"}, {"＞＞", "\x1b"}}},
      {"CTRL+C at the list", {{" ) ＞ ", "B"}, {"画面移動 ) ＞", "\x03"}}},
      {"CTRL+C at the last confirmation",
       {{" ) ＞ ", "B"}, {"画面移動 ) ＞", "\r"}, {"MS-DOSﾌｧｲﾙ", "\r"}, {"＞＞", "\x03"}, {"変換を中止します", ""}}},
  };
  for (const auto& c : cases) {
    // A new disk for each case, so that a cancel which did write could not affect the next one.
    Files f;
    auto bytes = test::ReadFile(f.image);
    test::PtyRun run(ROVAK_BINARY, {"--drive", "B=" + f.image, f.text}, "C.UTF-8", kEnv);
    for (const auto& [wait, send] : c.steps) {
      // Each key is sent only when its screen has appeared, so it cannot be taken by an earlier
      // prompt. The last CTRL+C case ends with an empty key: that step just waits for the message.
      ASSERT_TRUE(run.WaitFor(wait)) << c.what << "\n" << run.output();
      run.Send(send);
    }
    EXPECT_EQ(run.Wait(), kExitFailed) << c.what;
    EXPECT_NE(run.output().find("中断しました。"), std::string::npos) << c.what;
    EXPECT_EQ(run.Stty(), run.sttyBefore()) << c.what;
    // The file is compared byte for byte with its state before the run, at whichever prompt the
    // cancel came.
    EXPECT_EQ(test::ReadFile(f.image), bytes) << c.what;
  }
}

}  // namespace
}  // namespace rovak
#endif
