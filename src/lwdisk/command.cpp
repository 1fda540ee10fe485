/*
 * Turns one command line into the run of one command. RunLwdisk parses the options in front of the
 * command, looks the name up in the table and hands the remaining arguments to RunCommand, which
 * parses them with that command's own options and calls its run function. Results are appended to
 * the caller's two strings. Errors travel as exceptions up to RunLwdisk, which turns the kinds it
 * knows into one line on `err` and an exit status; an option error first becomes a usage error,
 * worded where it is known whose option it was.
 */
#include "lwdisk/command.h"

#include <algorithm>
#include <array>
#include <vector>

#include "lwdisk/commands.h"
#include "lwdisk/numbers.h"

namespace rovak::lwdisk {

namespace {

// The table of commands: a new command is its own file and one row here.
constexpr std::array kCommands = {&kFormatCommand, &kListCommand,    &kInfoCommand,   &kCatCommand,
                                  &kGetCommand,    &kGrepCommand,    &kPutCommand,    &kRemoveCommand, &kProtectCommand,
                                  &kCheckCommand,  &kConvertCommand, &kImgCfgCommand, &kPrintCommand,  &kPreviewCommand};

constexpr OptionSpec kHelpOption{"help", 'h', nullptr, "show this help and end"};
constexpr OptionSpec kVersionOption{"version", 'V', nullptr, "show the version and end"};
// What lwdisk takes in front of a command.
constexpr OptionSpec kProgramOptions[] = {kHelpOption, kVersionOption};

std::string Usage() {
  std::string s = "Usage: lwdisk COMMAND [OPTION]... ARGUMENT...\n"
                  "Makes, lists, reads, checks, converts and prints LANWORD floppy disk images\n"
                  "(" + FormatTitles() + ").\n"
                  "\n"
                  "Commands:\n";
  // A synopsis needs two blanks before its summary. One of 30 characters just fits (30 + 2 = 32)
  // and is padded with 2; one of 31 gets a line of its own and the summary starts on the next,
  // under 32 blanks. So the subtraction in the second branch never goes below 2.
  constexpr size_t kSummaryColumn = 32;
  auto row = [&](const std::string& synopsis, const char* summary) {
    s += synopsis + (synopsis.size() + 2 > kSummaryColumn ? "\n" + std::string(kSummaryColumn, ' ')
                                                          : std::string(kSummaryColumn - synopsis.size(), ' ')) +
         summary + "\n";
  };
  for (const CommandSpec* c : kCommands) row(std::string("  lwdisk ") + c->name + " " + c->operands, c->summary);
  row("  lwdisk help [COMMAND]", "this help, or one command's in full");
  s += "  lwdisk --help, lwdisk --version\n"
       "\n"
       "Options:\n" +
       OptionsHelp(kProgramOptions) +
       "\n"
       "Each command's options follow its name, in any order with its operands;\n"
       "\"lwdisk COMMAND --help\" or \"lwdisk help COMMAND\" tells them. \"--\" ends\n"
       "the options. An operand \"-\" is standard input (the text of put and\n"
       "preview, imgcfg's IMG.CFG, then merged to standard output) or standard\n"
       "output (the image that format or convert writes, with --type).\n"
       "\n"
       "A D88 file may hold several disks one after another: ls, check, info and\n"
       "get go through each; --disk N (from 1) takes disk N alone, and convert,\n"
       "cat, put and rm take one disk (disk 1 unless --disk says; cat refuses to\n"
       "guess in a file of several).\n"
       "\n"
       "Commands that only read share an image, with each other and with a run\n"
       "that writes it: they read the file as it is on disk. A command that\n"
       "writes (format, convert, put, rm, check --repair) holds the image alone;\n"
       "it waits up to 5 seconds for another run that holds it (--wait SECONDS;\n"
       "0 gives up at once) and then names that run where the system tells.\n"
       "\n"
       "Exit status: 0 done; 1 a failure, a usage error, a check that found faults\n"
       "or a document that could not be read whole. info and check: 0 every disk a\n"
       "sound LANWORD disk, 1 one damaged or foreign, 2 an image that cannot be\n"
       "read or a usage error.\n";
  return s;
}

// The command's options with --help, which every command takes.
std::vector<OptionSpec> OptionsOf(const CommandSpec& c) {
  std::vector<OptionSpec> table(c.options.begin(), c.options.end());
  table.push_back(kHelpOption);
  return table;
}

std::string CommandHelp(const CommandSpec& c) {
  return std::string("Usage: lwdisk ") + c.name + " [OPTION]... " + c.operands + "\n" + c.about() + "\nOptions:\n" +
         OptionsHelp(OptionsOf(c));
}

// Returns the table's own entry, so the reference stays good for the whole run. A name that
// matches no row throws, with the nearest name as a suggestion when there is one.
const CommandSpec& FindCommand(const std::string& name) {
  for (const CommandSpec* c : kCommands)
    if (name == c->name) return *c;
  std::vector<std::string> names;
  for (const CommandSpec* c : kCommands) names.push_back(c->name);
  // "help" has no row in the table, as RunLwdisk handles it itself; it is added here so that a
  // mistyped "hlep" can still be matched with it.
  names.push_back("help");
  const std::string near = NearestName(name, names);
  throw UsageError{"unknown command " + name + (near.empty() ? "" : "; did you mean " + near + "?")};
}

// Compares the text of the names, not the addresses of the strings.
bool Declares(const CommandSpec& c, const OptionSpec& option) {
  return std::any_of(c.options.begin(), c.options.end(),
                     [&](const OptionSpec& s) { return std::string_view(s.name) == option.name; });
}

// The numbers that several commands' options take, read once for all of them.
void ReadSharedNumbers(const CommandSpec& c, Options& o) {
  // The number is read only for a command that declares the option by name; for others `disk` and
  // `wait` stay empty, which later code takes as "not given".
  if (Declares(c, kDiskOption))
    if (const std::optional<std::string> n = o.Value("disk")) {
      o.disk = PlainNumber(*n, 999);
      // 0 can be a plain number and still no disk, so it is refused apart from text that does not
      // parse.
      if (!o.disk || *o.disk < 1) throw UsageError{"--disk takes a disk number from 1, not " + *n};
    }
  if (Declares(c, kWaitOption))
    if (const std::optional<std::string> n = o.Value("wait")) {
      // The limit is one day, 86400 seconds. Here 0 is a valid value and must stay distinct from
      // an option not given, which means the default wait.
      o.wait = PlainNumber(*n, 24 * 60 * 60);
      if (!o.wait) throw UsageError{"--wait takes whole seconds from 0, not " + *n};
    }
}

// An option that this command lacks and others take is named with them: "ls takes no --force (format, get do)".
std::string OthersOption(const CommandSpec& c, const OptionError& e) {
  // Without an unknown name the error is of another kind, and its own words stand.
  if (e.unknown.empty()) return e.what();
  std::vector<std::string> takers;
  for (const CommandSpec* other : kCommands)
    if (std::any_of(other->options.begin(), other->options.end(), [&](const OptionSpec& s) { return e.unknown == s.name; }))
      takers.push_back(other->name);
  if (takers.empty()) return e.what();
  std::string who;
  // The last name is joined with "and", those before it with commas: three takers give "a, b and
  // c", two give "a and b", one stands alone with "does".
  for (size_t i = 0; i < takers.size(); ++i)
    who += (i == 0 ? "" : i + 1 == takers.size() ? " and " : ", ") + takers[i];
  return std::string(c.name) + " takes no --" + e.unknown + " (" + who + (takers.size() == 1 ? " does)" : " do)");
}

// Lets an OptionError from the parse pass through, because the caller rewords it with the names of
// the commands that do take the option.
int RunCommand(const CommandSpec& c, const std::vector<std::string>& args, Output& output) {
  const std::vector<OptionSpec> table = OptionsOf(c);
  Options o;
  o.command = c.name;
  o.given = ParseArguments(args, table);
  // Help is answered before the operands are counted, so it works for a command that needs
  // operands and was given none.
  if (o.Has("help")) {
    output.out += CommandHelp(c);
    return 0;
  }
  o.files = o.given.operands;
  if (o.files.size() < c.minOperands || o.files.size() > c.maxOperands)
    throw UsageError{std::string(c.name) + " takes " + c.operands};
  // The shared numbers are checked before the command runs, so a bad --disk or --wait ends the run
  // before the command has touched an image.
  ReadSharedNumbers(c, o);
  return c.run(o, output);
}

}  // namespace

int RunLwdisk(const std::vector<std::string>& args, std::string& out, std::string& err, TerminalCharset charset,
              const Clock* clock, int columns, std::function<bool(std::string&, size_t)> readInput,
              bool outIsTerminal, std::function<void(const std::string&)> progress) {
  static const SystemClock systemClock;
  Output output{out, err, charset, clock ? *clock : systemClock, columns};
  output.outIsTerminal = outIsTerminal;
  // An empty `readInput` leaves the member as Output made it. `progress` is handed over even when
  // empty, so whoever calls it must test it first.
  if (readInput) output.readInput = std::move(readInput);
  output.progress = std::move(progress);
  // Kept outside the try because the handlers below read it. It points to the general help until
  // the command is known, then to that command's own.
  std::string usageHint = "lwdisk --help";
  // info and check tell a fault of the disk (1) from trouble (2), as grep and cmp do.
  int troubleStatus = 1;
  try {
    const ParsedArguments program = [&] {
      try {
        // The parse stops at the command's name: "ls --disk 2" comes back as three operands, and
        // --disk is judged later by the table of ls instead of being refused here.
        return ParseArguments(args, kProgramOptions, true);
      } catch (const OptionError& e) {
        throw UsageError{std::string(e.what()) + " in front of the command"};
      }
    }();
    if (program.Has("help")) {
      out += Usage();
      return 0;
    }
    if (program.Has("version")) {
      out += std::string("lwdisk ") + ROVAK_VERSION + "\n";
      return 0;
    }
    if (program.operands.empty()) throw UsageError{"no command"};
    const std::string& name = program.operands[0];
    const std::vector<std::string> rest(program.operands.begin() + 1, program.operands.end());
    if (name == "help") {
      if (rest.size() > 1) throw UsageError{"help takes one command"};
      // help's own help, in every form, is the summary.
      const bool summary = rest.empty() || rest[0] == "help" || rest[0] == "--help" || rest[0] == "-h";
      // FindCommand runs only when `summary` is false, so rest[0] is there to read.
      out += summary ? Usage() : CommandHelp(FindCommand(rest[0]));
      return 0;
    }
    const CommandSpec& command = FindCommand(name);
    usageHint = std::string("lwdisk ") + command.name + " --help";
    // Set only once the command is known: an unknown command still ends with 1, but a usage error
    // within one of these three ends with the other status.
    if (name == "info" || name == "check" || name == "grep") troubleStatus = kStatusUnreadable;
    try {
      return RunCommand(command, rest, output);
    } catch (const OptionError& e) {
      throw UsageError{OthersOption(command, e)};
    }
  } catch (const UsageError& e) {
    err += "lwdisk: " + e.what + " (see " + usageHint + ")\n";
  } catch (const Failure& e) {
    err += "lwdisk: " + e.what + "\n";
  } catch (const ImageError& e) {
    err += std::string("lwdisk: ") + e.what() + "\n";
  }
  // Reached only through one of the handlers above; each success has returned from inside the try.
  return troubleStatus;
}

}  // namespace rovak::lwdisk
