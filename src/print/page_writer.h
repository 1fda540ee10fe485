// A document's pages drawn with Cairo, its glyphs shaped by Pango: one PDF of
// several documents, or each page as a PNG or SVG picture. The drawing is
// done by a module loaded on the first call (page_module.cpp).
#pragma once
#include <string>
#include <vector>

#include "print/page_layout.h"

namespace rovak::print {

constexpr const char* kDefaultFont = "IPAexMincho";
constexpr const char* kDefaultFontPackage = "fonts-ipaexfont-mincho";
constexpr double kDefaultDpi = 150;

struct PrintedDocument {
  int number = 0;     // its index number; 0 for a text that is no disk's document
  std::string title;  // UTF-8, trimmed; names it in the PDF's outline and metadata
  PageGeometry geometry;
  LaidOutDocument layout;
};

struct DrawOptions {
  std::string font = kDefaultFont;  // a fontconfig family, with style words as Pango reads them
  double dpi = kDefaultDpi;         // PNG only
};

enum class Surface { Pdf, Png, Svg };

// Thrown when the pages cannot be drawn: the font asked for is not
// installed, or the drawing module or its libraries cannot be loaded.
struct DrawError {
  std::string what;
};

// Every document's pages, each document from a new page, as one PDF with the
// fonts embedded; its outline names each document by number and title, and
// its title is the document's when there is one.
std::string DrawPdf(const std::vector<PrintedDocument>& documents, const DrawOptions& options);

// Every page as a picture of its own, in page order: PNG at the options' dpi, or SVG.
std::vector<std::string> DrawPictures(const std::vector<PrintedDocument>& documents, const DrawOptions& options,
                                      Surface surface);

}  // namespace rovak::print
