/*
 * Checks how ParseHostCommandLine sorts an argument list into host options and arguments left for
 * the program, and how it refuses bad usage with a UsageError. The image names are made up, since
 * the tests look only at parsed values and message texts.
 */
#include "host/cmdline.h"

#include <gtest/gtest.h>

namespace rovak {
namespace {

TEST(HostCommandLine, TakesDrivesAndLeavesTheProgramsArguments) {
  // Letters B to E map to drive[0] to drive[3], in either case. A number after the colon picks the
  // disk in the image, 1 if left out. The value is split at its first "=", so C:2=two=.d88 gives
  // disk 2 of two=.d88.
  auto cl = ParseHostCommandLine(
      {"--drive", "B=a.d88", "memo.txt", "--drive=e=/x/b.imd", "/J40", "--drive", "C:2=two=.d88", "--", "--odd"});
  EXPECT_EQ(cl.drive[0], "a.d88");
  EXPECT_EQ(cl.drive[3], "/x/b.imd");
  EXPECT_EQ(cl.drive[1], "two=.d88");
  EXPECT_EQ(cl.disk[0], 1);
  EXPECT_EQ(cl.disk[1], 2);
  EXPECT_TRUE(cl.drive[2].empty());
  // The order is kept, and "--" itself is dropped while what follows it passes through unread.
  EXPECT_EQ(cl.programArguments, (std::vector<std::string>{"memo.txt", "/J40", "--odd"}));
  EXPECT_TRUE(ParseHostCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseHostCommandLine({"--version"}).version);
  EXPECT_EQ(ParseHostCommandLine({}).encoding, TextEncoding::Auto);
  EXPECT_EQ(ParseHostCommandLine({"--encoding", "utf-8", "m.txt"}).encoding, TextEncoding::Utf8);
  EXPECT_EQ(ParseHostCommandLine({"--encoding=SJIS"}).encoding, TextEncoding::Sjis);
  EXPECT_TRUE(ParseHostCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseHostCommandLine({"-V"}).version);
  // A file whose name begins with "-" is reached as ./-J20 or after "--"; "/" arguments stay the program's.
  EXPECT_EQ(ParseHostCommandLine({"./-J20", "/J20", "--drive=B=a.d88", "--", "-J20"}).programArguments,
            (std::vector<std::string>{"./-J20", "/J20", "-J20"}));
}

TEST(HostCommandLine, TheHelpFitsEightyColumns) {
  const std::string help = Usage();
  // The length is counted in bytes between newlines, without the newline itself.
  for (size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
}

TEST(HostCommandLine, RefusesAnArgumentThatLooksLikeAnOptionAndIsNone) {
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--drive", "B=ok.d88", "-J20", "memo.txt"},
       "unknown option -J20 (a file of that name is ./-J20, or give it after --)"},
      {{"--drvie=B=ok.d88"}, "unknown option --drvie; did you mean --drive?"},
      {{"--drive", "B=ok.d88", "-"},
       "the keys come from standard input, so the text cannot: give it as a file (./- for one named -)"},
  };
  // The texts are compared whole, so a reworded message must be changed here too.
  for (const auto& c : cases) {
    try {
      ParseHostCommandLine(c.args);
      ADD_FAILURE() << c.args.back() << " accepted";
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), c.why);
    }
  }
}

TEST(HostCommandLine, RefusesBadUsageWithOneLine) {
  // Refused are letters outside B to E, a drive given twice in either case, a missing or empty
  // value, a disk number that is 0, empty or not a number, and an encoding that is missing or
  // unknown.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"--drive"}, {"--drive", "A=x.d88"}, {"--drive", "F=x"}, {"--drive", "B"},
      {"--drive", "B="}, {"--drive", "Bx.d88"}, {"--drive", "B=x", "--drive", "b=y"},
      {"--drive", "B:0=x"}, {"--drive", "B:=x"}, {"--drive", "B2=x"}, {"--drive", "B:x=y"},
      {"--encoding"}, {"--encoding", "latin1"}, {"--encoding="},
  };
  for (const auto& args : bad) {
    try {
      ParseHostCommandLine(args);
      ADD_FAILURE() << args[0] << " accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace rovak
