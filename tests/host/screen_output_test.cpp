// What the terminal gets: each screen in one write, and the same text in every locale.
#include <fcntl.h>
#include <signal.h>
#include <iconv.h>
#include <locale.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/charset.h"
#include "host/rovak_main.h"
#include "support/lanword_fixture.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace rovak {
namespace {

using namespace std::chrono_literals;

constexpr char CR = '\r';
const std::string kNewDocument = {'b', CR, CR, 'x'};  // drive, the new-document row, the form, the last key

// A whole run of the command with its output on a socket that keeps the
// bounds of each write: every message read back is one write(2).
TEST(ScreenOutput, EachScreenIsOneWrite) {
  test::TempDir dir;
  const std::string text = dir.Write("memo.txt", Sjis("本日は晴天なり。\r\n"));
  const std::vector<std::string> args = {"--charset", "utf-8", "--drive",
                                         "B=" + test::WriteRawImage(dir, "disk.img", test::LanwordImage()), text};
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
  int size = 1 << 20;
  ::setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  int in = ::open(dir.Write("keys", kNewDocument).c_str(), O_RDONLY);
  int err = ::open(dir.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(RovakMain(args, in, sockets[0], err), 0);
  ::close(in);
  ::close(err);
  ::close(sockets[0]);

  std::vector<std::string> writes;
  char buf[1 << 16];
  for (ssize_t n; (n = ::recv(sockets[1], buf, sizeof buf, 0)) > 0;) writes.emplace_back(buf, n);
  ::close(sockets[1]);
  // One write before each of the four keys is read, and one at the end.
  ASSERT_EQ(writes.size(), kNewDocument.size() + 1);
  EXPECT_NE(writes[0].find("\x1b[2J"), std::string::npos);  // the first screen, whole
  EXPECT_TRUE(writes[0].ends_with(" ) ＞ ")) << writes[0];  // the drive prompt, waiting for its key
  EXPECT_NE(writes.back().find("書き込みシリンダ"), std::string::npos) << writes.back();  // the writing, at the end
}

#ifdef ROVAK_HAVE_VTERM
std::string Iconv(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(in.size() * 4, '\0');
  char* src = const_cast<char*>(in.data());
  char* dst = out.data();
  size_t left = in.size(), room = out.size();
  iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

// The list screen of a disk with Japanese titles as a terminal of the
// locale shows it, read back as UTF-8.
std::string ListScreen(const std::string& lang, bool euc) {
  test::TempDir dir;
  test::FixtureDisk disk;
  disk.volumeName = "WORK";
  disk.documents = {{.slot = 1, .cylinders = {2, 3}, .units = 16, .title = "会議の記録①→"},
                    {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5}, .title = "予定"}};
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(disk));
  const std::string text = dir.Write("memo.txt", std::string("abc\n"));
  test::PtyRun run(ROVAK_BINARY, {"--drive", "B=" + image, text}, lang);
  auto shown = [&](const std::string& utf8) { return euc ? Iconv("EUC-JP-MS", "UTF-8", utf8) : utf8; };
  EXPECT_TRUE(run.WaitFor(shown(" ) ＞ "))) << lang;
  run.Send("b");
  EXPECT_TRUE(run.WaitFor(shown("画面移動 ) ＞"))) << lang;
  run.Drain(100ms);
  test::VtermScreen screen;
  screen.Feed(euc ? Iconv("UTF-8", "EUC-JP-MS", run.output()) : run.output());
  ::kill(run.pid(), SIGKILL);
  return screen.Dump();
}

TEST(ScreenOutput, TheSameTextInEveryLocale) {
  const std::string utf8 = ListScreen("C.UTF-8", false);
  EXPECT_NE(utf8.find(" 1: WORK000001  会議の記録①"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("番号で選択してください。"), std::string::npos) << utf8;
  EXPECT_EQ(ListScreen("C", false), utf8);
  EXPECT_EQ(ListScreen("POSIX", false), utf8);
  // An EUC-JP locale: scripts/test.sh makes one where it may.
  if (locale_t euc = ::newlocale(LC_CTYPE_MASK, "ja_JP.EUC-JP", static_cast<locale_t>(0))) {
    ::freelocale(euc);
    EXPECT_EQ(ListScreen("ja_JP.EUC-JP", true), utf8);
  } else {
    GTEST_SKIP() << "no ja_JP.EUC-JP locale (localedef -i ja_JP -f EUC-JP ja_JP.EUC-JP makes one)";
  }
}
#endif

}  // namespace
}  // namespace rovak
