// lwdisk cat: documents' texts to standard output.
#include "lwdisk/commands.h"
#include "lwdisk/numbers.h"

namespace rovak::lwdisk {

// Texts are appended to o.out in the order of the chosen rows; a fault in one document is handed
// to Fail and the loop goes on to the next.
int Cat(const Options& opt, Output& o) {
  const TerminalCharset charset = TextCharset(opt, o);
  const std::unique_ptr<OpenedDocuments> chosen = OpenChosenDocuments(opt, o);
  // Without an opened set there is nothing to read, so the run ends with status 1 before any text
  // is added.
  if (!chosen) return 1;
  for (const DocumentRow* row : chosen->rows) {
    DocumentOut d = ReadDocumentOut(chosen->disk, *row, opt, charset);
    o.out += d.text;
    // The text went out before the fault is looked at, so a document that breaks midway still
    // gives what was read.
    if (!d.fault.empty()) chosen->Fail(d.fault + (d.partial ? "; what came before it is only part of the text" : ""));
  }
  return chosen->status;
}

namespace {
std::string About() {
  return "Writes the text of each document N (its number in ls) to standard\n"
         "output; N is a number, a list of numbers and ranges such as 1-3,7, or\n"
         "all (the default). The text is in --encoding's charset (utf-8, sjis:\n"
         "the Shift-JIS bytes as the disk holds them, or euc-jp), else to a\n"
         "terminal in the locale's as ls shows names, else (a pipe, a file)\n"
         "UTF-8; lines end with LF. A line the width wrapped is joined\n"
         "back unless --wraps is given. Only standard documents are read; a free\n"
         "or free-7 document, or one whose chain of units breaks, gets a line\n"
         "saying so, the others are read, and the exit status is 1.\n";
}
const OptionSpec kOptions[] = {
    {"encoding", 0, "E", "utf-8, sjis or euc-jp (default: a terminal's, or utf-8)"},
    kWrapsOption,
    kDiskOption,
};
}  // namespace

// The least count of 1 is for IMAGE alone: N may be left out, which About describes as all
// documents.
const CommandSpec kCatCommand{"cat", "IMAGE [N...]", "write documents' texts to standard output", About, kOptions, 1,
                              kAnyCount, Cat};

}  // namespace rovak::lwdisk
