/*
 * Turns the host's arguments into a HostCommandLine and builds the help text, both from one option
 * table, so the options the parser knows and those the help lists cannot drift apart.
 * ParseHostCommandLine lets ParseArguments sort options from operands, then checks the values and
 * stores them; drive values go through TakeDrive. The operands pass on unread as the program's
 * file names and /X options. A bad argument ends in a UsageError, whichever step found it.
 */
#include "host/cmdline.h"

#include <optional>

#include "base/option_parser.h"
#include "image/codecs.h"

namespace rovak {

namespace {
// rovak's own options; their help lines come from here.
constexpr OptionSpec kOptions[] = {
    {"drive", 0, "L[:N]=IMAGE",
     "L=IMAGE: put the disk image IMAGE in drive L (B, C,\n"
     "D or E), once per letter; the drive prompt offers\n"
     "these letters. L:N=IMAGE: disk N (from 1) of a D88\n"
     "file that holds several; L=IMAGE is disk 1"},
    {"encoding", 0, "E",
     "the encoding of FILE: auto (the default), utf-8,\n"
     "sjis, euc-jp, iso-2022-jp, utf-16le or utf-16be; auto\n"
     "reads a text with a byte-order mark as marked, UTF-8\n"
     "with characters beyond ASCII as UTF-8, then tells\n"
     "UTF-16 without a mark, ISO-2022-JP and EUC-JP where\n"
     "the text can be nothing else, and reads the rest as\n"
     "Shift-JIS (code page 932); a character the disk cannot\n"
     "hold is written as the substitute mark, and the\n"
     "closing line counts them and names the first few\n"
     "with their lines"},
    {"charset", 0, "C",
     "the terminal's character set: utf-8, euc-jp or sjis;\n"
     "else ROVAK_CHARSET's, else the locale's (EUC-JP and\n"
     "Shift-JIS locales their own, every other UTF-8)"},
    {"small-terminal-ok", 0, nullptr, "go on in a terminal smaller than 80 x 24"},
    {"help", 'h', nullptr, "show this help and end"},
    {"version", 'V', nullptr, "show the version and end"},
};
}  // namespace

// The format titles and rovak's own options come from their tables through FormatTitles and
// OptionsHelp. The /X options, the keys and the exit statuses are plain text here and have to be
// kept in step by hand.
std::string Usage() {
  return "Usage: rovak [--drive L[:N]=IMAGE]... [--encoding E] [--charset C] [FILE]\n"
    "             [/Pn] [/Dn] [/Tn] [/Unn] [/Lnn] [/Jnn] [/Gnn]\n"
    "\n"
    "Writes the text FILE (default lwtmp.txt) as a new document onto a LANWORD\n"
    "word-processor floppy, here a disk image file (" + FormatTitles() + ").\n"
    "The screens ask for the drive, the document to create or overwrite and the\n"
    "format; nothing is written before the last confirmation, and the image file\n"
    "is replaced only when the run ends normally.\n"
    "\n"
    "Options:\n" + OptionsHelp(kOptions) +
    "      --                end of options: every later argument is a file or /X\n"
    "  An option's value follows it as the next argument or after \"=\"; options\n"
    "  come before or after FILE. Any other argument that begins with \"-\" is\n"
    "  refused as an unknown option: a file of such a name is given as ./-NAME,\n"
    "  or after --.\n"
    "  /Pn /Dn /Tn           paper size (1 A4, 2 B4, 3 B5), orientation\n"
    "                        (1 portrait, 2 landscape), writing (1 horizontal,\n"
    "                        2 vertical)\n"
    "  /Unn /Lnn             top and left margin, in characters\n"
    "  /Jnn /Gnn             characters per line, lines per page\n"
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

namespace {
// --drive L=IMAGE or L:N=IMAGE into its unit; the image's name is all after the first "=".
void TakeDrive(HostCommandLine& cl, const std::string& value) {
  // B:2=a=b.d88 gives the drive part B:2 and the image a=b.d88. Without an "=" the drive part is
  // the whole value, and the test of `equals` below refuses it.
  const size_t equals = value.find('=');
  const std::string drive = value.substr(0, equals);
  // Clearing bit 0x20 makes a lower-case letter upper case: b (0x62) becomes B (0x42). An empty
  // drive part gives 0, which the range test refuses.
  char letter = drive.empty() ? 0 : static_cast<char>(drive[0] & ~0x20);
  int disk = 1;
  bool good = equals != std::string::npos && equals + 1 < value.size() && letter >= 'B' && letter <= 'E';
  if (good && drive.size() > 1) {
    // Behind the letter only a colon and a number may follow. For B2 the substr starts at the end
    // and gives an empty number, refused just as the one of "B:" is.
    const std::string number = drive.substr(drive[1] == ':' ? 2 : drive.size());
    // The order of these tests matters: stoi throws on text without digits and on overflow, so it
    // runs only when one to three digits are certain. 0 and 000 fail the last test.
    good = !number.empty() && number.size() <= 3 && number.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(number) >= 1;
    if (good) disk = std::stoi(number);
  }
  if (!good)
    throw UsageError("bad --drive value \"" + value +
                     "\": give L=IMAGE or L:N=IMAGE with L one of B, C, D, E and N a disk of the file from 1");
  const int unit = letter - 'B';
  // B to E are units 0 to 3. A stored image name marks the unit as taken, which works because an
  // empty name was refused above; b= and B= meet in the same unit.
  if (!cl.drive[unit].empty()) throw UsageError(std::string("drive ") + letter + " is given twice");
  cl.drive[unit] = value.substr(equals + 1);
  cl.disk[unit] = disk;
}
}  // namespace

HostCommandLine ParseHostCommandLine(const std::vector<std::string>& args) {
  ParsedArguments given;
  try {
    given = ParseArguments(args, kOptions);
  } catch (const OptionError& e) {
    // The parser's reason is kept, with a hint added for an unknown option of a single dash. Once
    // the hint is appended, `why` no longer equals the compared text, so an argument given twice
    // does not add it twice.
    std::string why = e.what();
    // A file whose name begins with "-" is still reachable, and the refusal says how.
    for (const std::string& a : args)
      if (a.size() > 1 && a[0] == '-' && a[1] != '-' && why == "unknown option " + a)
        why += " (a file of that name is ./" + a + ", or give it after --)";
    throw UsageError(why);
  }
  HostCommandLine cl;
  // Help and version are only noted here and do not cut the parsing short: a bad --drive value
  // beside --help still throws.
  cl.help = given.Has("help");
  cl.version = given.Has("version");
  cl.smallTerminalOk = given.Has("small-terminal-ok");
  if (const auto e = given.Value("encoding")) {
    const std::optional<TextEncoding> encoding = ParseTextEncoding(*e);
    if (!encoding) throw UsageError("bad --encoding value \"" + *e + "\": give " + std::string(kTextEncodingNames));
    cl.encoding = *encoding;
  }
  for (const std::string& d : given.Values("drive")) TakeDrive(cl, d);
  // Kept as the text given; unlike the encoding, the name is not checked at this point.
  cl.charset = given.Value("charset");
  // Only a bare "-" is refused; "./-" is another string and passes.
  for (const std::string& a : given.operands)
    if (a == "-")
      throw UsageError("the keys come from standard input, so the text cannot: give it as a file (./- for one named -)");
  cl.programArguments = given.operands;
  return cl;
}

}  // namespace rovak
