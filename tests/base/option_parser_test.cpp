/*
 * Checks ParseArguments and NearestName by comparing whole results as text. Parse runs a word list
 * against one small option table, and Shown flattens the options and operands into a single
 * string, so that a case is just an input beside its expected line. Refusals are compared by the
 * exact message of the OptionError thrown.
 */
#include "base/option_parser.h"

#include <gtest/gtest.h>

namespace rovak {
namespace {

// A third string makes an option take a value and names that value in messages, as in "--disk
// needs a value N"; without it a value is refused. A 0 in place of the letter gives the option no
// one-letter form.
constexpr OptionSpec kTable[] = {
    {"directory", 'd', "DIR"}, {"disk", 0, "N"}, {"force", 'f'}, {"quiet", 'q'}, {"json", 0},
};

ParsedArguments Parse(std::vector<std::string> args) { return ParseArguments(args, kTable); }

// Each option as name=value, then the operands, in order.
std::string Shown(const ParsedArguments& p) {
  std::string s;
  for (const GivenOption& o : p.options) s += o.name + "=" + o.value + " ";
  s += "|";
  for (const std::string& a : p.operands) s += " " + a;
  return s;
}

TEST(OptionParser, ReadsTheFormsGetoptLongReads) {
  const struct {
    std::vector<std::string> args;
    const char* shown;
  } cases[] = {
      {{"a", "--disk=2", "b"}, "disk=2 | a b"},
      {{"--disk", "2", "a"}, "disk=2 | a"},
      {{"--disk", "--json"}, "disk=--json |"},  // a value is the next word, whatever it is
      {{"--disk="}, "disk= |"},
      {{"-d", "out", "-dx"}, "directory=out directory=x |"},
      {{"-qfdout"}, "quiet= force= directory=out |"},
      {{"--dir", "o", "--fo", "--js"}, "directory=o force= json= |"},  // unambiguous shortenings
      {{"-", "--", "--force", "-q"}, "| - --force -q"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(Parse(c.args)), c.shown) << c.args[0];

  const ParsedArguments p = Parse({"-d", "a", "--directory=b", "-ff"});
  EXPECT_EQ(p.Value("directory"), "b");  // the last one given
  EXPECT_EQ(p.Count("force"), 2);
  EXPECT_FALSE(p.Has("json"));
  EXPECT_THROW(p.Has("jsn"), std::logic_error);  // a name the table lacks is the caller's slip
  // The final true ends option reading at the first operand: -q is read, ls stops it, and -f stays
  // a plain word. Without it -f would count as force, as options between operands do above.
  EXPECT_EQ(Shown(ParseArguments(std::vector<std::string>{"-q", "ls", "-f"}, kTable, true)), "quiet= | ls -f");
}

TEST(OptionParser, RefusesWithOneLineThatNamesTheNearestOption) {
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--jsno"}, "unknown option --jsno; did you mean --json?"},
      {{"--froce"}, "unknown option --froce; did you mean --force?"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--di", "1"}, "option --di is ambiguous: --directory, --disk"},
      {{"--force=yes"}, "--force takes no value"},
      {{"--disk"}, "--disk needs a value N"},
      {{"-d"}, "-d needs a value DIR"},
      {{"-J20"}, "unknown option -J20"},
      {{"-qx"}, "unknown option -x in -qx"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      // Reached when Parse returns normally, so a row that is wrongly accepted fails instead of
      // passing unnoticed.
      ADD_FAILURE() << c.args[0] << " taken";
    } catch (const OptionError& e) {
      EXPECT_STREQ(e.what(), c.why);
    }
  }
}

// One slip is forgiven, and case is ignored: CHEK lacks one letter of check. From list to ls takes
// two deletions, so nothing is suggested.
TEST(OptionParser, SuggestsOnlyANameASlipExplains) {
  const std::vector<std::string> commands = {"format", "ls", "info", "cat", "get", "put", "rm", "check", "convert"};
  EXPECT_EQ(NearestName("lss", commands), "ls");
  EXPECT_EQ(NearestName("fromat", commands), "format");  // two letters swapped
  EXPECT_EQ(NearestName("CHEK", commands), "check");
  EXPECT_EQ(NearestName("conver", commands), "convert");
  EXPECT_EQ(NearestName("list", commands), "");
  EXPECT_EQ(NearestName("frobnicate", commands), "");
}

}  // namespace
}  // namespace rovak
