// lwdisk's command line: getopt's forms, each command's own help, the nearest
// name for a slip, "-" for standard input and output, -q.
#include <gtest/gtest.h>

#include "base/charset.h"
#include "image/codecs.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Lwdisk;
using Result = test::LwdiskResult;

// Runs the command in the test's own process, with a callback standing in for standard input. The
// callback hands over the whole text at once and ignores its size argument. An empty optional
// makes it return false, a read that fails, which is different from an empty text that reads well.
// Output, errors and status come back together in the result.
Result WithInput(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  Result r;
  r.status = lwdisk::RunLwdisk(args, r.out, r.err, TerminalCharset::Utf8, nullptr, 80, [&](std::string& in, size_t) {
    if (input) in = *input;
    return input.has_value();
  });
  return r;
}

// The help of ls is checked in detail first and then serves as the reference for the other
// spellings. After that the command list in the general help drives the width check, so a command
// added to that list is measured without a change here.
TEST(LwdiskCommandLine, EachCommandHasItsOwnHelp) {
  const Result ls = Lwdisk({"help", "ls"});
  EXPECT_EQ(ls.status, 0);
  // Position 0 means the help starts with its usage line, with nothing printed before it.
  EXPECT_EQ(ls.out.find("Usage: lwdisk ls [OPTION]... IMAGE...\n"), 0u) << ls.out;
  EXPECT_NE(ls.out.find("--json"), std::string::npos);
  EXPECT_EQ(ls.out.find("--repair"), std::string::npos);  // check's, not ls's
  EXPECT_LT(std::count(ls.out.begin(), ls.out.end(), '\n'), 20);
  // "--he" is a shortened long option, which getopt takes while it fits one name only. The first
  // list spells out its type because the loop cannot deduce one from bare braces.
  for (std::vector<std::string> args : {std::vector<std::string>{"ls", "--help"}, {"ls", "x.d88", "-h"}, {"ls", "--he"}})
    EXPECT_EQ(Lwdisk(args).out, ls.out) << args.back();

  const Result all = Lwdisk({"--help"});
  // The line break and indent in front tie the match to the start of a line, and the space behind
  // stops a longer name from passing for a shorter one.
  for (const char* c : {"format", "ls", "info", "cat", "get", "put", "rm", "check", "convert", "help"})
    EXPECT_NE(all.out.find(std::string("\n  lwdisk ") + c + " "), std::string::npos) << c;
  // Every command's help fits a terminal of 80 columns: in Shift-JIS a character's bytes are its columns.
  for (size_t at = 0; (at = all.out.find("\n  lwdisk ", at)) != std::string::npos; ++at) {
    // The text searched for is 10 characters long, so a name starts at `at` + 10. With a match at
    // 100 and "ls" followed by a space at 112, the length is 112 - 100 - 10 = 2.
    const std::string c = all.out.substr(at + 10, all.out.find_first_of(" \n", at + 10) - at - 10);
    if (c.starts_with("-")) continue;  // lwdisk --help itself
    const Result help = Lwdisk({"help", c});
    EXPECT_EQ(help.status, 0) << c << help.err;
    // Each line is measured without its line break. Forty kanji fill 80 columns and take 80 bytes
    // in Shift-JIS, but 120 in UTF-8, so counting the UTF-8 bytes would refuse lines that fit.
    for (size_t line = 0, end; (end = help.out.find('\n', line)) != std::string::npos; line = end + 1)
      EXPECT_LE(Sjis(help.out.substr(line, end - line)).size(), 80u) << c << ": " << help.out.substr(line, end - line);
  }
  EXPECT_EQ(Lwdisk({"-h"}).out, all.out);
  for (const char* h : {"help", "--help", "-h"}) EXPECT_EQ(Lwdisk({"help", h}).out, all.out) << h;
  EXPECT_EQ(Lwdisk({"help"}).out, all.out);
  EXPECT_EQ(Lwdisk({"-V"}).out, Lwdisk({"--version"}).out);
}

TEST(LwdiskCommandLine, ASlipIsRefusedWithTheNameMeant) {
  // Messages are compared whole, down to which help they point to. With two options to refuse, as
  // in the info case, only the first is reported. The format names come from FormatNames, so the
  // expected text follows the formats there are.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"lss", "a.d88"}, "lwdisk: unknown command lss; did you mean ls? (see lwdisk --help)\n"},
      {{"help", "chek"}, "lwdisk: unknown command chek; did you mean check? (see lwdisk --help)\n"},
      {{"ls", "a.d88", "--jsno"}, "lwdisk: unknown option --jsno; did you mean --json? (see lwdisk ls --help)\n"},
      {{"ls", "a.d88", "--repair"}, "lwdisk: ls takes no --repair (check does) (see lwdisk ls --help)\n"},
      {{"info", "a.d88", "--csv", "--wait=1"}, "lwdisk: info takes no --csv (ls does) (see lwdisk info --help)\n"},
      {{"ls", "a.d88", "--bogus"}, "lwdisk: unknown option --bogus (see lwdisk ls --help)\n"},
      {{"--json", "ls", "a.d88"}, "lwdisk: unknown option --json in front of the command (see lwdisk --help)\n"},
      {{"rm", "a.d88", "-3"}, "lwdisk: unknown option -3 (see lwdisk rm --help)\n"},
      {{"ls", "-"}, "lwdisk: an image is read from a file, not from standard input (./- for a file named -) "
                    "(see lwdisk ls --help)\n"},
      {{"format", "-", "--name", "X"}, "lwdisk: an image to standard output needs its type: --type " +
                                       FormatNames(", ") + " (see lwdisk format --help)\n"},
  };
  for (const auto& c : cases) {
    const Result r = Lwdisk(c.args);
    EXPECT_EQ(r.status, c.args[0] == "info" ? 2 : 1);  // info tells trouble from a disk's faults
    EXPECT_EQ(r.err, c.err);
  }
}

// The steps share one image and build on each other: format, put, cat, check, rm. Since -q
// silences the output, an ls or cat afterwards shows that the work was done.
TEST(LwdiskCommandLine, ValuesAfterAnEqualsSignAndQuietCommands) {
  test::TempDir dir;
  const std::string image = dir.Path("a.bin"), text = dir.Write("memo.txt", "abc\r\n");
  Result r = Lwdisk({"format", "--type=raw", "--name=ABCD", "-q", image});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lwdisk({"ls", image}).out, "Volume     ABCD\nDocuments  0\n");
  // Options may stand before or after the operands: here -q comes first and --title last.
  r = Lwdisk({"put", "-q", image, text, "--title=memo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The text went in with CR LF and comes out with LF alone.
  EXPECT_EQ(Lwdisk({"cat", "--disk=1", image, "1"}).out, "abc\n");
  EXPECT_EQ(Lwdisk({"check", "-q", image}).out, "");
  EXPECT_EQ(Lwdisk({"rm", image, "1", "-q"}).out, "");
  EXPECT_NE(Lwdisk({"ls", image}).out.find("Documents  0\n"), std::string::npos);
}

TEST(LwdiskCommandLine, ADashIsStandardInputForPutAndStandardOutputForAnImage) {
  test::TempDir dir;
  const std::string image = dir.Path("a.d88");
  ASSERT_EQ(Lwdisk({"format", image}).status, 0);
  // The input is given as Shift-JIS bytes, while cat's output below is compared as UTF-8.
  Result r = WithInput({"put", image, "-", "/J20"}, Sjis("標準入力の文。\r\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("-: 1 "), 0u) << r.out;
  EXPECT_EQ(Lwdisk({"cat", image, "1"}).out, "標準入力の文。\n");

  // Taken after the good put, so that the two refused ones below can be shown to leave every byte
  // of the image alone.
  const std::vector<uint8_t> before = test::ReadFile(image);
  EXPECT_EQ(WithInput({"put", image, "-", "-"}, "x").err,
            "lwdisk: standard input (\"-\") is one text: give it once (see lwdisk put --help)\n");
  // Here the read itself fails, through the empty optional.
  EXPECT_EQ(WithInput({"put", image, "-"}, std::nullopt).err,
            "lwdisk: -: standard input cannot be read; nothing written\n");
  EXPECT_EQ(test::ReadFile(image), before);

  // An image written to standard output is the file the same command writes.
  // (D88 and raw: an IMD file's header holds the time it was made.)
  r = Lwdisk({"format", "-", "--type", "d88"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Lwdisk({"format", dir.Path("b.d88")}).status, 0);
  // Built from iterators, not from a C string, so zero bytes in the image do not cut the
  // comparison short.
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), test::ReadFile(dir.Path("b.d88")));
  // Standard output has no extension to tell the type, so --type=raw says what .img says for the
  // file below.
  r = Lwdisk({"convert", image, "-", "--type=raw"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Lwdisk({"convert", image, dir.Path("c.img")}).status, 0);
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), test::ReadFile(dir.Path("c.img")));
}

}  // namespace
}  // namespace rovak
