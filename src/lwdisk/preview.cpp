// lwdisk preview: a text drawn as the pages of the document that put would
// write of it, with no disk: the writer's conversion, the form's check.
#include "base/charset.h"
#include "base/text_encoding.h"
#include "convert/converter.h"
#include "convert/text_loader.h"
#include "lwdisk/commands.h"
#include "lwdisk/pages.h"
#include "rules/format_rules.h"
#include "rules/title.h"

namespace rovak::lwdisk {

namespace {

// Options, format, text and layout are settled in that order before WritePages draws, and a usage
// error or refusal leaves by a throw. A text too long for the buffer is different: it is drawn as
// far as it was loaded, with a line on o.err, and the status stays 0.
int Preview(const Options& opt, Output& o) {
  // Called for its usage error alone, so that a missing or unknown OUT is told before standard
  // input is waited for.
  PageSurface(opt);
  std::vector<std::string> formatOptions, files;
  // "/P2 a.txt" puts "/P2" in formatOptions and "a.txt" in files; two names of the second sort, or
  // none, are a usage error.
  for (const std::string& a : opt.files) (IsOptionArgument(a) ? formatOptions : files).push_back(a);
  if (files.size() != 1) throw UsageError{"preview takes one text file"};
  const std::string& file = files[0];
  TextEncoding encoding = TextEncoding::Auto;
  if (const std::optional<std::string> name = opt.Value("encoding")) {
    const std::optional<TextEncoding> e = ParseTextEncoding(*name);
    if (!e) throw UsageError{"--encoding takes auto, utf-8 or sjis, not " + *name};
    encoding = *e;
  }

  // The format and title of a new document, as put gives it.
  const FormatSettings format = NewDocumentFormat(FileNameToSjis(file), o.clock, ReadFormatOptions(opt.files));
  const FormatLimits limits = PaperLimits(format);
  // Zero means the sums fit the paper; any other value is the form's line at fault, which
  // FormatRefusal puts into words.
  if (const int line = CheckFormatSums(format, limits))
    throw Failure{file + ": " + FormatRefusal(format, limits, line) + "; nothing drawn"};

  // make_unique zeroes the array, and the loader counts on zeros past what it stores.
  std::unique_ptr<uint8_t[]> text = std::make_unique<uint8_t[]>(kTextBufferSize);
  std::string input;
  // One buffer of text is drawn: no more of standard input is read than a file's text (16 MiB).
  if (IsStandardStream(file) && !o.readInput(input, size_t{16} << 20))
    throw Failure{"-: standard input cannot be read; nothing drawn"};
  // Both calls fill the same buffer, so what follows need not know where the text came from.
  const LoadedText loaded =
      IsStandardStream(file) ? LoadText(input, encoding, text.get()) : LoadTextFile(file, encoding, text.get());
  if (loaded.load == TextLoad::CannotOpen) throw Failure{file + ": cannot be opened"};
  if (loaded.load == TextLoad::Cut)
    o.err += "lwdisk: " + file + ": longer than the " + std::to_string(kTextLimit - 1) +
             " bytes a document holds: drawn as rovak writes it, cut at the end of the last line that fits\n";
  // No length is passed, so the buffer must still be just as the loader left it.
  const ConvertedText converted = ConvertText(text.get(), format);

  print::PrintedDocument d;
  // The title is a field of kTitleBytes Shift-JIS bytes, so its length is given rather than looked
  // for; its padding goes before the change to UTF-8.
  d.title = SjisToUtf8(Trimmed(std::string(format.title, kTitleBytes)));
  d.geometry = print::MakeGeometry(format);
  d.layout = print::LayOut(converted.codes, format.linesPerPage);
  WritePages({d}, opt, o);
  return 0;
}

std::string About() {
  return "Draws the text FILE (- for standard input) as the pages of the document\n"
         "that put would write of it with those /X options and --encoding, with no\n"
         "disk: a new document's format and title with the options over them, the\n"
         "writer's own conversion and line layout, and a text longer than a\n"
         "document holds cut where rovak cuts it (a line says so). A format the\n"
         "form would refuse is refused with the form's reason, and nothing is\n"
         "drawn. OUT as for print.\n";
}
const OptionSpec kOptions[] = {
    kOutputOption, {"encoding", 0, "E", "the text's encoding: auto (the default), utf-8 or sjis"},
    kFontOption,   kDpiOption,
    kPagesForceOption, kQuietOption,
};
}  // namespace

// The least count of 1 takes in the /X options too, so Preview itself checks that just one
// argument is a text file.
const CommandSpec kPreviewCommand{"preview", "FILE [/Pn /Dn /Tn /Unn /Lnn /Jnn /Gnn] -o OUT",
                                  "draw a text as the pages put would write of it", About, kOptions, 1, kAnyCount,
                                  Preview};

}  // namespace rovak::lwdisk
