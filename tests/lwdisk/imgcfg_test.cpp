// lwdisk imgcfg: the IMG.CFG section for raw LANWORD images, printed or put
// into an IMG.CFG that keeps every other line as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Lwdisk;

// Checks the section that imgcfg writes, byte for byte: printed, merged into a file, and added to
// text from standard input. kSection is the whole expected section and every expected file is
// built around it, so a change of wording is made here once. The size in its header follows from
// the geometry below it: 26 * 128 = 3328 bytes for track 0.0 and 153 tracks of 26 * 256 = 6656
// bytes, 1021696 in all.
const std::string kSection =
    "[::1021696]\n"
    "# LANWORD word-processor floppies: raw images of 1021696 bytes (lwdisk)\n"
    "cyls = 77\n"
    "heads = 2\n"
    "rpm = 360\n"
    "secs = 26\n"
    "tracks = 0.0\n"
    "  mode = fm\n"
    "  bps = 128\n"
    "  rate = 250\n"
    "tracks = 0.1,1-76\n"
    "  mode = mfm\n"
    "  bps = 256\n"
    "  rate = 500\n";

// Expects bare line feeds: a CRLF already in the text would come out with two carriage returns.
std::string WithCrlf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(ImgCfg, PrintsTheSection) {
  const auto r = Lwdisk({"imgcfg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kSection);
}

TEST(ImgCfg, PutsTheSectionIntoAFileAndKeepsEveryOtherLine) {
  const std::string other = "## my disks\n[dsdd80::737280]\ncyls = 80  # inline\nheads = 2\n";
  // The blank line and the comment ahead of [kaypro] belong to that section, so replacing the
  // section before it must stop short of them.
  const std::string next = "\n# the next one\n[kaypro]\ncyls = 40\n";
  const struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"no file", "", kSection},
      {"added after the rest", other, other + "\n" + kSection},
      {"added after a last line without its end", "[a]\ncyls = 1", "[a]\ncyls = 1\n\n" + kSection},
      {"an old section replaced, the next one's comment kept",
       other + "[::1021696]\ncyls = 80\nsecs = 9\n" + next, other + kSection + next},
      {"the last section replaced", other + "[::1021696]\ncyls = 80", other + kSection},
      {"CRLF lines stay CRLF", WithCrlf(other + "[::1021696]\nsecs = 9\n" + next),
       WithCrlf(other + kSection + next)},
      {"there as it is", other + kSection + next, other + kSection + next},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.Path("IMG.CFG");
    // An empty `before` stands for no file at all, so imgcfg has to create it.
    if (!c.before.empty()) dir.Write("IMG.CFG", c.before);
    const auto r = Lwdisk({"imgcfg", path});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto bytes = test::ReadFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.after);
    // Run again, nothing changes.
    EXPECT_NE(Lwdisk({"imgcfg", path}).out.find("is there as it is"), std::string::npos);
  }
}

TEST(ImgCfg, StandardInputToStandardOutputAndTheFileLinksName) {
  const std::string other = "# mine\n[a]\ncyls = 1\n";
  std::string out, err;
  EXPECT_EQ(lwdisk::RunLwdisk({"imgcfg", "-"}, out, err, TerminalCharset::Utf8, nullptr, 80,
                              [&](std::string& text, size_t) {
                                // The callback supplies the text of standard input, so the test
                                // never reads the real one.
                                text = other;
                                return true;
                              }),
            0)
      << err;
  EXPECT_EQ(out, other + "\n" + kSection);

  test::TempDir dir;
  const std::string real = dir.Write("real.cfg", other);
  ASSERT_EQ(::symlink("real.cfg", dir.Path("IMG.CFG").c_str()), 0);
  EXPECT_EQ(Lwdisk({"imgcfg", dir.Path("IMG.CFG")}).status, 0);
  struct stat st {};
  // lstat looks at the link itself: a new file renamed over IMG.CFG would have put a regular file
  // in the link's place.
  ASSERT_EQ(::lstat(dir.Path("IMG.CFG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const auto bytes = test::ReadFile(real);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), other + "\n" + kSection);

  // A hard link keeps the old file, and the run says so.
  const std::string linked = dir.Write("linked.cfg", other);
  // The file now has two names, hence "1 other name" in the message; it is a warning, and the
  // status stays 0.
  ASSERT_EQ(::link(linked.c_str(), dir.Path("other.cfg").c_str()), 0);
  const auto r = Lwdisk({"imgcfg", linked});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(linked + ": its 1 other name (a hard link) keeps the old"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace rovak
