// lwdisk print: documents drawn as their pages, into a PDF or a picture a page.
#include "base/charset.h"
#include "docdisk/text_units.h"
#include "lwdisk/commands.h"
#include "lwdisk/numbers.h"
#include "lwdisk/pages.h"

namespace rovak::lwdisk {

namespace {

// A document that cannot be drawn is reported through chosen->Fail and left out while the loop
// goes on to the next, so one bad document does not cost the others their pages.
int Print(const Options& opt, Output& o) {
  // The result is dropped: the call is here to refuse a bad OUT before the image is opened.
  PageSurface(opt);
  const std::unique_ptr<OpenedDocuments> chosen = OpenChosenDocuments(opt, o);
  if (!chosen) return 1;
  const std::string& name = chosen->name;
  std::vector<print::PrintedDocument> documents;
  for (const DocumentRow* row : chosen->rows) {
    const IndexEntry& e = row->entry;
    const std::string who = "document " + std::to_string(e.storedNumber);
    // Tested before the format and the chain are read, as the layout below holds for standard
    // documents only.
    if (e.kind != DocumentKind::Standard) {
      chosen->Fail(who + " is a " + KindName(e.kind) + " document, whose units lwdisk cannot lay out as pages");
      continue;
    }
    print::PrintedDocument d;
    d.number = e.storedNumber;
    d.title = SjisToUtf8(Trimmed(e.title));
    // BadFormat is caught inside the loop to keep it to its own document; the half-filled d is
    // dropped, since only the end of the loop adds it to documents.
    try {
      d.geometry = print::MakeGeometry(e.format);
    } catch (const print::BadFormat& b) {
      chosen->Fail(who + " has no page to draw on: " + b.what);
      continue;
    }
    // A broken chain is reported but not skipped: units.text still holds the units read before the
    // break, and they are laid out like a whole text.
    const TextUnits units = ReadTextUnits(chosen->disk, e.cylinders);
    if (units.broken)
      chosen->Fail(who + " breaks off: its " + BreakText(*units.broken) + "; its pages hold what came before");
    // The page count is then held against the index record: 3 pages laid out against 2 recorded
    // puts a line on o.err but, not being a Fail, leaves the status alone. A negative e.pages is
    // not compared.
    d.layout = print::LayOut(units.text, e.format.linesPerPage);
    // A document another program wrote may count its pages otherwise; its lines are what is drawn.
    if (!units.broken && e.pages >= 0 && d.layout.pages != e.pages)
      o.err += "lwdisk: " + name + ": " + who + " lays out as " + std::to_string(d.layout.pages) +
               (d.layout.pages == 1 ? " page" : " pages") + "; its index record says " + std::to_string(e.pages) + "\n";
    documents.push_back(std::move(d));
  }
  // One call takes all the documents, so that a PDF holds them together. With none left, no file
  // is written and the status alone tells the outcome.
  if (!documents.empty()) WritePages(documents, opt, o);
  return chosen->status;
}

std::string About() {
  return "Draws each standard document N (a number, a list such as 1-3,7, or all,\n"
         "the default) as its pages: its paper at its real size, its margins,\n"
         "lines and writing direction, as lwdisk(1) tells under THE PAGE. OUT.pdf\n"
         "is one PDF of all of them, each from a new page, its fonts embedded and\n"
         "its outline naming each document; - writes it to standard output.\n"
         "OUT.png and OUT.svg give a picture a page, OUT-1.png, OUT-2.png, ...\n"
         "A line names each file written. An existing file is left alone unless\n"
         "--force is given. A free or free-7 document, or one whose chain breaks,\n"
         "gets a line saying so (a broken one is drawn as far as it reads), and\n"
         "the exit status is 1.\n";
}
const OptionSpec kOptions[] = {kOutputOption, kFontOption, kDpiOption, kPagesForceOption, kDiskOption, kQuietOption};
}  // namespace

// The least count of 1 is the image; with no N after it, all documents are drawn.
const CommandSpec kPrintCommand{"print", "IMAGE [N...] -o OUT", "draw documents as their pages (PDF, PNG, SVG)",
                                About, kOptions, 1, kAnyCount, Print};

}  // namespace rovak::lwdisk
