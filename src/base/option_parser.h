// Command lines read as getopt_long reads them, over a table of options that
// each command declares: --name=VALUE and --name VALUE, -x VALUE and -xVALUE,
// flags bundled (-qf), a long name shortened while it names one option, "--"
// ending the options, "-" an operand. Operands and options may come in any order.
#pragma once
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rovak {

struct OptionSpec {
  const char* name;                 // the long name without "--"
  char letter = 0;                  // the short name, 0 for none
  const char* value = nullptr;      // the value's name in help ("N"); nullptr for a flag
  const char* help = "";            // what it does, for the help text; may hold line feeds
};

// One option as given, by the long name of the table's entry it matched.
struct GivenOption {
  std::string name;
  std::string value;  // empty for a flag
};

struct ParsedArguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
  std::vector<std::string> known;  // the table's long names

  // How often the option of long name `name` was given; a name the table
  // does not have is a fault of the caller (std::logic_error).
  int Count(std::string_view name) const;
  bool Has(std::string_view name) const { return Count(name) > 0; }
  // The value given last, as getopt's callers take a repeated option.
  std::optional<std::string> Value(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
};

// A command line that the table does not take: one line saying why, with a
// "did you mean" when a name is close to one the table has.
struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
  OptionError(const std::string& what, std::string unknownName) : std::runtime_error(what), unknown(std::move(unknownName)) {}
  std::string unknown;  // the long name without "--" that the table lacks, else empty
};

// `stopAtOperand`: the first operand ends the options (the program's own
// options in front of a command's).
ParsedArguments ParseArguments(std::span<const std::string> args, std::span<const OptionSpec> table,
                               bool stopAtOperand = false);

// The candidate nearest to `typed` in edits, when it is near enough that a
// typing slip explains it; empty when none is.
std::string NearestName(std::string_view typed, std::span<const std::string> candidates);

// The table as a help text's option list: "  -q, --quiet      what it does".
std::string OptionsHelp(std::span<const OptionSpec> table);

}  // namespace rovak
