#include "host/cmdline.h"

#include <optional>

#include "host/image/codecs.h"

namespace rovak {

std::string Usage() {
  return "Usage: rovak [--drive L[:N]=IMAGE]... [--encoding E] [--charset C] [FILE] [/Pn] [/Dn] [/Tn] [/Unn] [/Lnn] [/Jnn] [/Gnn]\n"
    "\n"
    "Writes the text FILE (default lwtmp.txt) as a new document onto a LANWORD\n"
    "word-processor floppy, here a disk image file (" + FormatTitles() + ").\n"
    "The screens ask for the drive, the document to create or overwrite and the\n"
    "format; nothing is written before the last confirmation, and the image file\n"
    "is replaced only when the run ends normally.\n"
    "\n"
    "Options:\n"
    "  --drive L=IMAGE  put the disk image IMAGE in drive L (B, C, D or E);\n"
    "                   once per letter; the drive prompt offers these letters\n"
    "  --drive L:N=IMAGE  the same with disk N (from 1) of a D88 file that\n"
    "                   holds several; L=IMAGE is disk 1\n"
    "  --encoding E     the encoding of FILE: auto (the default), utf-8 or sjis;\n"
    "                   auto reads a text that starts with a UTF-8 or UTF-16\n"
    "                   byte-order mark, or is UTF-8 with characters beyond\n"
    "                   ASCII, as Unicode, and anything else as Shift-JIS (code\n"
    "                   page 932); a character with no Shift-JIS form is written\n"
    "                   as the substitute mark, and their count is said at the end\n"
    "  --help           show this help and end\n"
    "  --version        show the version and end\n"
    "  --charset C      the terminal's character set: utf-8, euc-jp or sjis;\n"
    "                   else ROVAK_CHARSET's, else the locale's (EUC-JP and\n"
    "                   Shift-JIS locales their own, every other UTF-8)\n"
    "  --small-terminal-ok  go on in a terminal smaller than 80 x 24\n"
    "  --               end of options: every later argument is a file name or /X\n"
    "  /Pn /Dn /Tn      paper size (1 A4, 2 B4, 3 B5), orientation (1 portrait,\n"
    "                   2 landscape), writing (1 horizontal, 2 vertical)\n"
    "  /Unn /Lnn        top and left margin, in characters\n"
    "  /Jnn /Gnn        characters per line, lines per page\n"
    "  The /X values replace the form's starting values for the fields they name.\n"
    "  An argument beginning with \"/\" is the file when it names an existing\n"
    "  file or holds a second \"/\".\n"
    "\n"
    "Keys: the letter of the drive, a number and RETURN in the list, the arrows\n"
    "and RETURN on the form; ESC cancels. When standard input is not a terminal\n"
    "the keys are read from it (RETURN is \\r, the down arrow \\n), and its end\n"
    "counts as ESC.\n"
    "\n"
    "Exit status: 0 the document was written (a text too long for the buffer or\n"
    "the disk is written as far as it fits, with a message on the screen);\n"
    "1 cancelled, failed, a disk error or a usage error (the image is unchanged).\n"
    "Once the screen is given back, one line on standard error says what was\n"
    "written where, that the text was cut or the run cancelled, or what went wrong.\n"
    "\n"
    "Example: rovak --drive B=work.d88 memo.txt /J40 /G30\n";
}

HostCommandLine ParseHostCommandLine(const std::vector<std::string>& args) {
  HostCommandLine cl;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      cl.programArguments.push_back(a);
      continue;
    }
    // The value of option `name`, given as NAME VALUE or NAME=VALUE; none when `a` is another option.
    auto valueOf = [&](const std::string& name, const char* takes) -> std::optional<std::string> {
      if (a == name) {
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value" + takes);
        return args[++i];
      }
      if (a.compare(0, name.size() + 1, name + "=") == 0) return a.substr(name.size() + 1);
      return std::nullopt;
    };
    if (a == "--") {
      options = false;
    } else if (a == "--help") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (const auto encodingValue = valueOf("--encoding", ": auto, utf-8 or sjis")) {
      const std::optional<TextEncoding> encoding = ParseTextEncoding(*encodingValue);
      if (!encoding) throw UsageError("bad --encoding value \"" + *encodingValue + "\": give auto, utf-8 or sjis");
      cl.encoding = *encoding;
    } else if (const auto driveValue = valueOf("--drive", " L=IMAGE")) {
      const std::string& value = *driveValue;
      // L=IMAGE or L:N=IMAGE; the image's name is all after the first "=".
      const size_t equals = value.find('=');
      const std::string drive = value.substr(0, equals);
      char letter = drive.empty() ? 0 : static_cast<char>(drive[0] & ~0x20);
      int disk = 1;
      bool good = equals != std::string::npos && equals + 1 < value.size() && letter >= 'B' && letter <= 'E';
      if (good && drive.size() > 1) {
        const std::string number = drive.substr(drive[1] == ':' ? 2 : drive.size());
        good = !number.empty() && number.size() <= 3 &&
               number.find_first_not_of("0123456789") == std::string::npos && std::stoi(number) >= 1;
        if (good) disk = std::stoi(number);
      }
      if (!good)
        throw UsageError("bad --drive value \"" + value +
                         "\": give L=IMAGE or L:N=IMAGE with L one of B, C, D, E and N a disk of the file from 1");
      const int unit = letter - 'B';
      if (!cl.drive[unit].empty()) throw UsageError(std::string("drive ") + letter + " is given twice");
      cl.drive[unit] = value.substr(equals + 1);
      cl.disk[unit] = disk;
    } else if (auto charset = valueOf("--charset", ": utf-8, euc-jp or sjis")) {
      cl.charset = std::move(charset);
    } else if (a == "--small-terminal-ok") {
      cl.smallTerminalOk = true;
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  return cl;
}

}  // namespace rovak
