/*
 * Chooses a page format from the output name, draws the laid-out documents and writes them as one
 * PDF or as one picture file a page. WritePages settles the options, file names and conflicts with
 * existing files before it draws, and writes only after all drawing has succeeded. PageSurface and
 * Dpi throw UsageError for bad options, so those end the work before any output.
 */
#include "lwdisk/pages.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

namespace rovak::lwdisk {

namespace {
bool EndsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  if (s.size() < t.size()) return false;
  // Only `s` is lowered, so `tail` must be given in lower case. The cast is needed because
  // std::tolower is undefined for negative char values.
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// OUT with the page number before its extension: pages.png, page 3: pages-3.png.
std::string PageFileName(const std::string& out, int page) {
  // The name must contain a dot, or the second substr throws; PageSurface ensures this by
  // accepting pictures only with a .png or .svg ending. Only the last dot counts: "a.b.png", page
  // 2, gives "a.b-2.png".
  const size_t dot = out.find_last_of('.');
  return out.substr(0, dot) + "-" + std::to_string(page) + out.substr(dot);
}

// --dpi: a number of pixels an inch.
std::optional<double> Dpi(const Options& o) {
  const std::optional<std::string> n = o.Value("dpi");
  if (!n) return std::nullopt;
  char* end = nullptr;
  const double dpi = std::strtod(n->c_str(), &end);
  // Text left after the number, as in "300x", is refused. The range is tested as a negated
  // "inside" so that NaN, which fails every comparison, is refused too.
  if (n->empty() || *end || !(dpi >= 10 && dpi <= 2400)) throw UsageError{"--dpi takes 10 to 2400, not " + *n};
  return dpi;
}
}  // namespace

print::Surface PageSurface(const Options& o) {
  const std::optional<std::string> given = o.Value("output");
  if (!given) throw UsageError{o.command + " needs -o OUT (a .pdf, .png or .svg file, or - for a PDF on standard output)"};
  const std::string& out = *given;
  print::Surface s;
  if (out == "-" || EndsWith(out, ".pdf"))
    s = print::Surface::Pdf;
  else if (EndsWith(out, ".png"))
    s = print::Surface::Png;
  else if (EndsWith(out, ".svg"))
    s = print::Surface::Svg;
  else
    throw UsageError{"the extension of " + out + " names no page format (.pdf, .png, .svg)"};
  // Dpi runs for every format, so a malformed value is reported as such before the question of
  // whether it applies.
  if (Dpi(o) && s != print::Surface::Png) throw UsageError{"--dpi is for PNG pages"};
  return s;
}

void WritePages(const std::vector<print::PrintedDocument>& documents, const Options& o, Output& out) {
  const print::Surface surface = PageSurface(o);
  // The value is certain to be present, as PageSurface throws without it.
  const std::string output = *o.Value("output");
  const bool force = o.Has("force");
  print::DrawOptions draw;
  if (const std::optional<std::string> font = o.Value("font")) draw.font = *font;
  if (const std::optional<double> dpi = Dpi(o)) draw.dpi = *dpi;
  int pages = 0;
  // Pages are numbered through all documents together: two documents of 2 and 3 pages give files 1
  // to 5.
  for (const print::PrintedDocument& d : documents) pages += d.layout.pages;
  std::vector<std::string> names;
  if (surface == print::Surface::Pdf)
    names.push_back(output);
  else
    for (int p = 1; p <= pages; ++p) names.push_back(PageFileName(output, p));
  struct stat st {};
  // Every name is tested before anything is drawn, so one existing page file stops the command
  // with no page written.
  if (!force && output != "-")
    for (const std::string& name : names)
      if (::stat(name.c_str(), &st) == 0) throw Failure{name + ": the file exists (--force replaces it)"};
  std::vector<std::string> bytes;
  try {
    if (surface == print::Surface::Pdf)
      bytes.push_back(print::DrawPdf(documents, draw));
    else
      bytes = print::DrawPictures(documents, draw, surface);
  } catch (const print::DrawError& e) {
    throw Failure{e.what};
  }
  // The loop below pairs names and contents by index, so the two counts must agree.
  if (bytes.size() != names.size()) throw Failure{"the pages drawn are not the pages laid out"};
  if (output == "-") {
    out.out += bytes[0];
    // Returning here keeps the lines about written files, which go to the same output, out of the
    // PDF data.
    return;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    ReplaceFile(names[i], std::vector<uint8_t>(bytes[i].begin(), bytes[i].end()), !force);
    if (!o.Has("quiet"))
      out.out += names[i] + (surface == print::Surface::Pdf ? ": " + std::to_string(pages) +
                                                                  (pages == 1 ? " page" : " pages")
                                                            : "") + "\n";
  }
}

}  // namespace rovak::lwdisk
