#include "lwdisk/command.h"

#include <algorithm>
#include <cstdint>

#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {

std::string Usage() {
  const std::string types = FormatNames("|");
  return "Usage: lwdisk COMMAND IMAGE... [OPTION]...\n"
         "Makes, lists, reads, checks and converts LANWORD floppy disk images\n"
         "(" + FormatTitles() + ").\n"
         "\n"
         "  lwdisk format IMAGE [--type " + types + "] [--name NAME] [--force]\n"
         "               [--wait SECONDS]\n"
         "      Makes a blank LANWORD disk: the volume NAME (up to 4 single-byte\n"
         "      characters, default DISK), no documents, every document cylinder free.\n"
         "      rovak reads and writes it; it is meant for trying rovak out and for\n"
         "      tests. The type is --type, else IMAGE's extension (" + FormatExtensions() + ").\n"
         "      A D88 file's name field carries the volume name.\n"
         "      An existing file is left alone unless --force is given.\n"
         "  lwdisk ls IMAGE [--json] [--disk N]\n"
         "      Lists the volume name, the document count and each document: index\n"
         "      number, id, paper, kind, pages, date, cylinders and title, one line\n"
         "      each, cut to the terminal's width. --json gives every value whole, the\n"
         "      date also as an ISO date (the year read in the Heisei era, as rovak\n"
         "      writes it; a year after this one in the Showa era).\n"
         "  lwdisk cat IMAGE [N...] [--encoding utf-8|sjis] [--wraps] [--disk N]\n"
         "      Writes the text of document N (its number in ls) to standard output;\n"
         "      N is a number, a list of numbers and ranges such as 1-3,7, or all\n"
         "      (the default). The text is UTF-8, or with --encoding sjis the\n"
         "      Shift-JIS bytes; lines end with LF.\n"
         "      A line the width wrapped is joined back unless --wraps is given.\n"
         "  lwdisk get IMAGE... [-d DIR] [--force] [--encoding utf-8|sjis] [--wraps]\n"
         "                  [--disk N]\n"
         "      Writes every document of every IMAGE as a text file in DIR (default\n"
         "      the current folder) named after the image and the document's number,\n"
         "      IMAGE-NN.txt (IMAGE-dK-NN.txt for disk K of a file of several; a\n"
         "      second image of the same name gives IMAGE_2-NN.txt), one line each\n"
         "      naming the file. An existing file is left alone unless --force is given.\n"
         "      cat and get read standard documents only; a free or free-7 document,\n"
         "      or one whose chain of units breaks, gets a line saying so (get writes\n"
         "      no file for it), the others are read, and the exit status is 1.\n"
         "  lwdisk check IMAGE [--disk N] [--repair] [--wait SECONDS]\n"
         "      Checks the disk's tables against each other: the document count\n"
         "      against the index, the cylinder map against each document's units,\n"
         "      the unit headers and chains of standard documents, cylinders owned\n"
         "      twice. Exit status 0 when they agree, 1 with one line for each fault.\n"
         "      --repair rebuilds the document count and the cylinder map from the\n"
         "      index records where they disagree, and replaces the image; it repairs\n"
         "      nothing when two records claim one cylinder, and takes one disk of a\n"
         "      file of several (--disk N). Exit status 0 when the tables agree after it.\n"
         "  lwdisk convert IN OUT [--type " + types + "] [--force] [--disk N]\n"
         "                 [--wait SECONDS]\n"
         "      Writes the image IN as OUT in another format (by --type, else by\n"
         "      OUT's extension) with every sector's data the same; refuses when the\n"
         "      format cannot hold a sector as it is.\n"
         "  lwdisk info IMAGE [--disk N]\n"
         "      Tells the container (D88 with its name, media and write-protect\n"
         "      bytes; IMD with its comment; raw), the tracks as the image holds them\n"
         "      (density, sectors and sizes, sectors missing or recorded with an\n"
         "      error; like tracks on one line), and whether it is a LANWORD disk,\n"
         "      or why not.\n"
         "  lwdisk put IMAGE FILE... [/Pn /Dn /Tn /Unn /Lnn /Jnn /Gnn] [--title TEXT]\n"
         "            [--index N] [--cut|--split] [--encoding auto|utf-8|sjis] [--disk N]\n"
         "            [--wait SECONDS]\n"
         "      Writes each text FILE as a new document, in the order\n"
         "      given, as rovak does when run once for each file with its form left\n"
         "      as it is: the first free index slot, the format of a new document with\n"
         "      the /X options of rovak applied over it, the title rovak makes from\n"
         "      the file name and the time (or TEXT in full-width characters, the same\n"
         "      for each file). --index N overwrites document N instead, starting from\n"
         "      its format and title (one FILE only). One line for each document\n"
         "      written: file, index number, id, cylinders, pages, and how many\n"
         "      characters had no Shift-JIS form. The texts are read as rovak reads\n"
         "      them (--encoding, default auto). When a text cannot be written whole\n"
         "      (no free slot up to 45, too few free cylinders, more than 45,047\n"
         "      Shift-JIS bytes), nothing is written and the status is 1; --cut writes\n"
         "      such a text as far as it fits, as rovak does, and says so; --split\n"
         "      writes a long text as several documents, each ending after a line\n"
         "      feed, titled with （１）, （２）, ... at the end of the title.\n"
         "      The image is replaced once, at the end.\n"
         "  lwdisk rm IMAGE N... [--disk N] [--wait SECONDS]\n"
         "      Removes the documents of index numbers N (as cat takes them; all\n"
         "      only when said): the count lowered, their cylinders freed in the map\n"
         "      (except those another document also names), their index slots free.\n"
         "      A number that is no document of the index is refused and nothing is\n"
         "      removed.\n"
         "  lwdisk --help, lwdisk --version\n"
         "\n"
         "A D88 file may hold several disks one after another: ls, check, info and\n"
         "get go through each (ls --json gives an array of them); --disk N (from 1)\n"
         "takes disk N alone, and convert, cat, put and rm take one disk (disk 1\n"
         "unless --disk says; cat refuses to guess in a file of several).\n"
         "\n"
         "Commands that only read share an image, with each other and with a run\n"
         "that writes it: they read the file as it is on disk. A command that\n"
         "writes (format, convert, put, rm, check --repair) holds the image alone;\n"
         "it waits up to 5 seconds for another run that holds it (--wait SECONDS;\n"
         "0 gives up at once) and then names that run where the system tells.\n";
}

// The options a command takes.
constexpr unsigned kType = 1, kName = 2, kForce = 4, kJson = 8, kDisk = 16, kEncoding = 32, kWraps = 64,
                   kDirectory = 128, kRepair = 256,
                   kPut = 512,  // kPut: --title, --index, --cut, --split
                   kWait = 1024;
constexpr size_t kAny = SIZE_MAX;

// A command, the operands it takes and the options it allows.
struct Command {
  const char* name;
  size_t minFiles, maxFiles;
  const char* operands;  // for the usage error
  unsigned options;
  int (*run)(const Options&, Output&);
};

constexpr Command kCommands[] = {
    {"format", 1, 1, "1 image", kType | kName | kForce | kWait, Format},
    {"ls", 1, 1, "1 image", kJson | kDisk, List},
    {"info", 1, 1, "1 image", kDisk, Info},
    {"cat", 1, kAny, "an image and document numbers", kEncoding | kWraps | kDisk, Cat},
    {"get", 1, kAny, "at least one image", kDirectory | kForce | kEncoding | kWraps | kDisk, Get},
    {"put", 2, kAny, "an image and at least one text file", kEncoding | kPut | kDisk | kWait, Put},
    {"rm", 2, kAny, "an image and at least one document number", kDisk | kWait, Remove},
    {"check", 1, 1, "1 image", kDisk | kRepair | kWait, Check},
    {"convert", 2, 2, "2 images", kType | kForce | kDisk | kWait, Convert},
};

void Allow(const Options& o, const Command& c) {
  if (o.files.size() < c.minFiles || o.files.size() > c.maxFiles)
    throw UsageError{o.command + " takes " + c.operands};
  const bool putOption = o.title || o.index || o.cut || o.split;
  const unsigned given = (o.type ? kType : 0u) | (o.name ? kName : 0u) | (o.force ? kForce : 0u) |
                         (o.json ? kJson : 0u) | (o.disk ? kDisk : 0u) | (o.encoding ? kEncoding : 0u) |
                         (o.wraps ? kWraps : 0u) | (o.directory ? kDirectory : 0u) | (putOption ? kPut : 0u) |
                         (o.repair ? kRepair : 0u) | (o.wait ? kWait : 0u);
  if (given & ~c.options) throw UsageError{"an option that " + o.command + " does not take"};
}

}  // namespace

int RunLwdisk(const std::vector<std::string>& args, std::string& out, std::string& err, TerminalCharset charset,
              const Clock* clock, int columns) {
  static const SystemClock systemClock;
  Output output{out, err, charset, clock ? *clock : systemClock, columns};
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
