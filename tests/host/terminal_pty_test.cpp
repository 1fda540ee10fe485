// The real rovak binary on a pseudo-terminal.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "image/disk_image.h"
#include "support/lanword_fixture.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using namespace std::chrono_literals;

const std::string kPrompt = "LANWORDのFD ( ";

// An image of the full raw size with every byte 0x40; the tests that use it stop before anything
// is written.
std::string BlankRaw(const test::TempDir& dir, const std::string& name) {
  return dir.Write(name, std::vector<uint8_t>(kRawImageSize, 0x40));
}

// The text a run needs before it draws anything.
std::string Text(const test::TempDir& dir) { return dir.Write("memo.txt", std::string("abc\n")); }

// The drives are given as D, then B, and the prompt lists them by letter. No file is made for B's
// path, yet the drive is still offered.
TEST(RovakOnATerminal, ThePromptOffersTheDrivesAndEscEndsTheRun) {
  test::TempDir dir;
  std::string image = BlankRaw(dir, "a.img");
  auto before = test::ReadFile(image);
  test::PtyRun run(ROVAK_BINARY, {"--drive", "D=" + image, "--drive", "B=" + image + ".none", Text(dir)});
  ASSERT_TRUE(run.WaitFor(" ) ＞ ")) << run.output();
  // The text before the letters fills 14 columns, the kana taking two, so the first letter stands
  // in column 15 and the next one three columns on, in 18.
  EXPECT_NE(run.output().find("\x1b[2;15HB,\x1b[2;18HD, ) ＞ "), std::string::npos);
  EXPECT_NE(run.Stty(), run.sttyBefore());  // raw while it runs
  run.Send("\x1b");
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.output().find("中断しました。"), std::string::npos);
  EXPECT_EQ(run.Stty(), run.sttyBefore());
  EXPECT_EQ(test::ReadFile(image), before);
}

TEST(RovakOnATerminal, EditingKeysArriveAsTheProgramsCodes) {
  test::TempDir dir;
  std::string image = BlankRaw(dir, "a.img");
  test::PtyRun run(ROVAK_BINARY, {"--drive", "C=" + image, Text(dir)});
  ASSERT_TRUE(run.WaitFor(" ) ＞ "));
  // The output so far is set aside, so that only replies to the keys below are counted.
  size_t mark = run.output().size();
  // Up, down and Delete (BS) are no drive letters: a bell each. Insert sends
  // nothing, and F1, PageUp and a mouse click are swallowed: no ESC, no cancel.
  run.Send("\x1b[A\x1bOB\x1b[3~\x1b[2~\x1bOP\x1b[5~\x1b[<0;3;4M");
  run.Send("c");
  ASSERT_TRUE(run.WaitFor("C", 5s));
  run.Drain(200ms);
  std::string seen = run.output().substr(mark);
  // The keys are answered in order, so the bells for the earlier ones come before the echo of "c"
  // as "C". Only that part is counted.
  std::string beforeEcho = seen.substr(0, seen.find('C'));
  EXPECT_EQ(std::count(beforeEcho.begin(), beforeEcho.end(), '\a'), 3) << beforeEcho;
  kill(run.pid(), SIGKILL);
}

TEST(RovakOnATerminal, SigtermRestoresTheTerminalAndLeavesTheImage) {
  test::TempDir dir;
  std::string image = BlankRaw(dir, "a.img");
  auto before = test::ReadFile(image);
  test::PtyRun run(ROVAK_BINARY, {"--drive", "B=" + image, Text(dir)});
  ASSERT_TRUE(run.WaitFor(" ) ＞ "));
  kill(run.pid(), SIGTERM);
  // With SIGTERM being 15 on Linux, the status is 143, the way a shell reports a signal.
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  EXPECT_EQ(run.Stty(), run.sttyBefore());
  // The sequence that shows the cursor again: a run that hides it must not leave the user's shell
  // without one.
  EXPECT_NE(run.output().find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(test::ReadFile(image), before);
}

// Runs the command through the shell and returns its exit status and standard output. Standard
// error is caught only if the command redirects it. The pipe is read to its end before pclose, so
// a command with much output is not cut off.
std::pair<int, std::string> Capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  return {WEXITSTATUS(st), out};
}

TEST(RovakCommandLine, HelpAndUsageErrors) {
  auto [helpStatus, help] = Capture(std::string(ROVAK_BINARY) + " --help");
  EXPECT_EQ(helpStatus, 0);
  EXPECT_NE(help.find("--drive"), std::string::npos);
  EXPECT_NE(help.find("Exit status"), std::string::npos);
  for (const char* args : {" --frobnicate", " --drive Q=x.d88", " --drive B=a --drive B=b"}) {
    // The order of the redirections matters: standard error goes to the pipe first, then standard
    // output is dropped. The other way round both would be lost. Input from /dev/null gives a run
    // that wrongly goes on an end of file instead of a wait.
    auto [status, err] = Capture(std::string(ROVAK_BINARY) + args + " 2>&1 >/dev/null </dev/null");
    EXPECT_EQ(status, 1) << args;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  auto [status, out] = Capture(std::string(ROVAK_BINARY) + " --frobnicate 2>/dev/null </dev/null");
  EXPECT_EQ(out, "");  // nothing drawn
}

// An image is read when its drive is first used.
TEST(RovakCommandLine, ABrokenImageIsRefusedWhenItsDriveIsUsed) {
  test::TempDir dir;
  std::string image = dir.Write("bad.d88", std::string(100, 'x'));
  std::string keys = dir.Write("keys", std::string("B"));
  auto [status, err] =
      Capture(std::string(ROVAK_BINARY) + " --drive B=" + image + " " + Text(dir) + " 2>&1 >/dev/null <" + keys);
  EXPECT_EQ(status, 1);
  // Position 0 means that the message starts with the program's name and the path of the image.
  EXPECT_EQ(err.find("rovak: " + image + ": "), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(RovakCommandLine, ScriptedKeysEndingEarlyCancel) {
  test::TempDir dir;
  std::string image = BlankRaw(dir, "a.img");
  auto before = test::ReadFile(image);
  // The status of a pipeline is that of its last command, so this is rovak's and not printf's.
  auto [status, out] = Capture("printf 'x' | " + std::string(ROVAK_BINARY) + " --drive B=" + image + " " + Text(dir));
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("\a"), std::string::npos);  // "x" is no drive
  EXPECT_EQ(test::ReadFile(image), before);
}

TEST(RovakCommandLine, ScriptedKeysEndingInsideAFormFieldCancel) {
  test::TempDir dir;
  std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage());
  auto before = test::ReadFile(image);
  std::string text = dir.Write("memo.txt", "abc\n");
  // ESC inside a field only leaves the field; the run must still end, and soon.
  auto [status, out] = Capture("printf 'b\\r\\n' | timeout 20 " + std::string(ROVAK_BINARY) + " --drive B=" +
                               image + " " + text);
  // timeout gives 124 when it has to stop the command, so a status of 1 also shows that the run
  // ended by itself.
  EXPECT_EQ(status, 1);
  // A limit on the output catches a run that keeps redrawing the form once its keys have run out.
  EXPECT_LT(out.size(), 20000u);
  EXPECT_NE(out.find("中断しました。"), std::string::npos);
  EXPECT_EQ(test::ReadFile(image), before);
}

}  // namespace
}  // namespace rovak

#ifdef ROVAK_HAVE_VTERM
#include "support/vterm_screen.h"

namespace rovak {
namespace {

TEST(RovakOnATerminal, TheScreenAsAUserSeesIt) {
  test::TempDir dir;
  std::string image = BlankRaw(dir, "a.img");
  test::PtyRun run(ROVAK_BINARY, {"--drive", "B=" + image, "--drive", "C=" + image + ".2", Text(dir)});
  ASSERT_TRUE(run.WaitFor(" ) ＞ "));
  run.Drain(100ms);
  test::VtermScreen screen;
  screen.Feed(run.output());
  // "→" is one terminal column but two in the layout: the text after it stays in place.
  EXPECT_EQ(screen.Text(1, 1, 44), "【 ROVAK Ver0.1 MS-DOSﾃｷｽﾄ→ LANWORDｺﾝﾊﾞｰﾀ 】") << screen.Dump();
  EXPECT_TRUE(screen.CyanBackground(1, 80));
  EXPECT_TRUE(screen.CyanBackground(24, 1));
  // 68 blanks put the eight columns of text in columns 69 to 76.
  EXPECT_EQ(screen.Row(24), std::string(68, ' ') + "ESC:終了");
  EXPECT_EQ(screen.Row(2), "LANWORDのFD ( B, C, ) ＞");
  EXPECT_EQ(screen.cursorRow(), 2);
  // The letters stand in columns 15 and 18, the bracket in 21 and the wide "＞" in 23 and 24. After
  // one more blank the cursor waits in 26.
  EXPECT_EQ(screen.cursorColumn(), 26);
  kill(run.pid(), SIGKILL);
}

}  // namespace
}  // namespace rovak
#endif
