#include "lwdisk/command.h"

#include <algorithm>

#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {

std::string Usage() {
  const std::string types = FormatNames("|");
  return "Usage: lwdisk COMMAND IMAGE... [OPTION]...\n"
         "Makes, lists, checks and converts LANWORD floppy disk images (" + FormatTitles() + ").\n"
         "\n"
         "  lwdisk format IMAGE [--type " + types + "] [--name NAME] [--force]\n"
         "      Makes a blank LANWORD disk: the volume NAME (up to 4 single-byte\n"
         "      characters, default DISK), no documents, every document cylinder free.\n"
         "      rovak reads and writes it; it is meant for trying rovak out and for\n"
         "      tests. The type is --type, else IMAGE's extension (" + FormatExtensions() + ").\n"
         "      A D88 file's name field carries the volume name.\n"
         "      An existing file is left alone unless --force is given.\n"
         "  lwdisk ls IMAGE [--json] [--disk N]\n"
         "      Lists the volume name, the document count and each document: index\n"
         "      number, id, paper, kind, pages, date, cylinders and title.\n"
         "  lwdisk check IMAGE [--disk N]\n"
         "      Checks the disk's tables against each other: the document count\n"
         "      against the index, the cylinder map against each document's units,\n"
         "      the unit headers and chains, cylinders owned twice. Exit status 0\n"
         "      when they agree, 1 with one line for each fault.\n"
         "  lwdisk convert IN OUT [--type " + types + "] [--force] [--disk N]\n"
         "      Writes the image IN as OUT in another format (by --type, else by\n"
         "      OUT's extension) with every sector's data the same; refuses when the\n"
         "      format cannot hold a sector as it is.\n"
         "  lwdisk info IMAGE [--disk N]\n"
         "      Tells the container (D88 with its name, media and write-protect\n"
         "      bytes; IMD with its comment; raw), the tracks as the image holds them\n"
         "      (density, sectors and sizes, sectors missing or recorded with an\n"
         "      error; like tracks on one line), and whether it is a LANWORD disk,\n"
         "      or why not.\n"
         "  lwdisk --help, lwdisk --version\n"
         "\n"
         "A D88 file may hold several disks one after another: ls, check and info\n"
         "go through each (ls --json gives an array of them); --disk N (from 1) takes\n"
         "disk N alone, and convert takes one disk.\n";
}

// A command, the number of images it takes and the options it allows.
struct Command {
  const char* name;
  size_t files;
  bool takesType, takesName, takesForce, takesJson, takesDisk;
  int (*run)(const Options&, Output&);
};

constexpr Command kCommands[] = {
    {"format", 1, true, true, true, false, false, Format},
    {"ls", 1, false, false, false, true, true, List},
    {"check", 1, false, false, false, false, true, Check},
    {"convert", 2, true, false, true, false, true, Convert},
    {"info", 1, false, false, false, false, true, Info},
};

void Allow(const Options& o, const Command& c) {
  if (o.files.size() != c.files)
    throw UsageError{o.command + " takes " + std::to_string(c.files) + (c.files == 1 ? " image" : " images")};
  if ((o.type && !c.takesType) || (o.name && !c.takesName) || (o.force && !c.takesForce) || (o.json && !c.takesJson) ||
      (o.disk && !c.takesDisk))
    throw UsageError{"an option that " + o.command + " does not take"};
}

}  // namespace

int RunLwdisk(const std::vector<std::string>& args, std::string& out, std::string& err, bool utf8) {
  Output output{out, err, utf8};
  try {
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
      out += Usage();
      return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
      out += std::string("lwdisk ") + ROVAK_VERSION + "\n";
      return 0;
    }
    Options o = Parse(args);
    for (const Command& c : kCommands) {
      if (o.command != c.name) continue;
      Allow(o, c);
      return c.run(o, output);
    }
    throw UsageError{o.command.empty() ? "no command" : "unknown command " + o.command};
  } catch (const UsageError& e) {
    err += "lwdisk: " + e.what + " (see lwdisk --help)\n";
  } catch (const Failure& e) {
    err += "lwdisk: " + e.what + "\n";
  } catch (const ImageError& e) {
    err += std::string("lwdisk: ") + e.what() + "\n";
  }
  return 1;
}

}  // namespace rovak::lwdisk
