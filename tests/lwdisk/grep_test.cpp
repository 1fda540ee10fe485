// lwdisk grep over the documents of several images, in grep's conventions.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/charset.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

// Builds two disks with format and put, then compares grep's whole output and its status with what
// grep's conventions ask for. Each expected line starts with the image path, the document's index
// and its title, each followed by a colon. The titles are read back with ls --json instead of
// being written out here. Every command gets the same fixed clock, so titles made from it do not
// depend on the day of the run.
TEST(LwdiskGrep, PrintsTheMatchingLinesOfEachDocumentAsGrepDoes) {
  test::TempDir dir;
  const FixedClock clock = ClockAt(2000, 1, 1);
  auto lwdisk = [&](const std::vector<std::string>& args) { return test::Lwdisk(args, TerminalCharset::Utf8, &clock); };
  const std::string a = dir.Path("a.img"), b = dir.Path("b.img");
  ASSERT_EQ(lwdisk({"format", a}).status, 0);
  ASSERT_EQ(lwdisk({"format", b}).status, 0);
  ASSERT_EQ(lwdisk({"put", a, dir.Write("one.txt", "今日は晴れ。\nHello World\n三行目 hello\n"),
                    dir.Write("two.txt", "nothing (here)\n")}).status, 0);
  ASSERT_EQ(lwdisk({"put", b, dir.Write("three.txt", "晴天\n")}).status, 0);
  // The titles rovak makes from the file name and the clock.
  const auto title = [&](const std::string& image, int n) {
    return nlohmann::json::parse(lwdisk({"ls", "--json", image}).out)[0]["documents"][n - 1]["title"].get<std::string>();
  };
  const std::string a1 = a + ":1:" + title(a, 1) + ":", a2 = a + ":2:" + title(a, 2) + ":",
                    b1 = b + ":1:" + title(b, 1) + ":";
  // 晴天 is six bytes of UTF-8 but two characters, so ^.{2}$ finds it. -c also lists the document
  // without a match, as 0, while -l leaves out b and drops the colon that ends the prefix.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"hello"}, 0, a1 + "三行目 hello\n"},
      {{"-i", "-n", "hello"}, 0, a1 + "2:Hello World\n" + a1 + "3:三行目 hello\n"},
      {{"晴."}, 0, a1 + "今日は晴れ。\n" + b1 + "晴天\n"},  // "." is one character, not one byte
      {{"^.{2}$"}, 0, b1 + "晴天\n"},
      {{"-F", "(here)"}, 0, a2 + "nothing (here)\n"},
      {{"-c", "晴"}, 0, a1 + "1\n" + a2 + "0\n" + b1 + "1\n"},
      {{"-l", "o"}, 0, a1.substr(0, a1.size() - 1) + "\n" + a2.substr(0, a2.size() - 1) + "\n"},
      {{"-q", "World"}, 0, ""},
      {{"absent"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"grep"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {a, b});
    const test::LwdiskResult r = lwdisk(args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
  }
  // Comparing parsed values ignores key order and spacing. Path and title go into the expected
  // text unescaped, so neither may hold a quote or a backslash.
  const nlohmann::json j = nlohmann::json::parse(lwdisk({"grep", "--json", "World", a, b}).out);
  EXPECT_EQ(j, nlohmann::json::parse("[{\"version\": 1, \"image\": \"" + a + "\", \"disk\": 1, \"index\": 1, \"title\": \"" +
                                     title(a, 1) + "\", \"line\": 2, \"text\": \"Hello World\"}]"));

  // Trouble is 2, even beside a match; a pattern that does not read is trouble too.
  const test::LwdiskResult missing = lwdisk({"grep", "hello", a, dir.Path("none.img")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, a1 + "三行目 hello\n");
  EXPECT_EQ(missing.err, "lwdisk: " + dir.Path("none.img") + ": no such file\n");
  EXPECT_EQ(lwdisk({"grep", "(", a}).status, 2);
  // With -q a match decides the status even when another image is missing, as in grep itself.
  EXPECT_EQ(lwdisk({"grep", "-q", "hello", a, dir.Path("none.img")}).status, 0);
}

}  // namespace
}  // namespace rovak
