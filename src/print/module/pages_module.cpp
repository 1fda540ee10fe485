// The drawing module: Cairo draws the pages, Pango shapes the glyphs. lwdisk
// loads it only to draw, so that its other commands start without mapping
// these libraries; what crosses is page_wire's bytes.
#include "print/page_wire.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <numbers>

namespace rovak::print {

namespace {

// Serves the PDF, SVG and PNG writers alike: Cairo calls it once per chunk, and the chunks join in
// the string behind `closure`, which must outlive the surface.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Rounds to the nearest of Pango's 1024 units to the point, so 10.5 points become 10752.
int PangoUnits(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }

// Family names as fontconfig compares them: blanks and case aside.
std::string FamilyKey(const char* name) {
  // "IPAex Mincho" and "IPAexMincho" both give "ipaexmincho".
  std::string key;
  for (const char* c = name; *c; ++c)
    if (*c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return key;
}

// Whether fontconfig has a font of `family` itself, not one it would put in its place.
bool FamilyInstalled(const char* family) {
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // FcFontMatch expects a pattern that has been through both substitutions. It then returns the
  // nearest font there is, even for an unknown family, so a match proves nothing until its names
  // are compared.
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* got = FcFontMatch(nullptr, want, &result);
  bool found = false;
  FcChar8* name = nullptr;
  // A font may carry several family names, for instance one per language, and one equal name is
  // enough. The names belong to `got`, so they are compared before it is destroyed.
  for (int i = 0; got && !found && FcPatternGetString(got, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    found = FamilyKey(reinterpret_cast<const char*>(name)) == FamilyKey(family);
  if (got) FcPatternDestroy(got);
  FcPatternDestroy(want);
  return found;
}

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
void FreeObject(void* p) { g_object_unref(p); }
using ContextPtr = std::unique_ptr<PangoContext, Deleter<void, FreeObject>>;
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<void, FreeObject>>;
using FontPtr = std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;

// Pango's objects for one drawing. Glyph positions are the grid's, in points:
// the type's size is absolute, so Pango's 96 dpi scales nothing, and neither
// hinting nor rounding moves a glyph off its cell.
class Typesetter {
 public:
  explicit Typesetter(const std::string& font) : font_(pango_font_description_from_string(font.c_str())) {
    const char* families = pango_font_description_get_family(font_.get());
    if (!families || !*families) throw DrawError{"no font family in \"" + font + "\""};
    bool any = false;
    std::string list = families;
    // Walks a comma-separated family list. For "A,B" the pieces start at 0 and 2; `min` turns the
    // missing last comma into the list's length, 3, and `from` becomes 4, which ends the loop.
    for (size_t from = 0; from <= list.size();) {
      const size_t comma = std::min(list.find(',', from), list.size());
      any = any || FamilyInstalled(list.substr(from, comma - from).c_str());
      from = comma + 1;
    }
    // One installed family of the list is enough; the error comes only when none is.
    if (!any)
      throw DrawError{"the font " + std::string(families) + " is not installed (fc-list names the fonts there are; " +
                        kDefaultFont + " is Debian's package " + kDefaultFontPackage + ")"};
    context_.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    pango_cairo_context_set_resolution(context_.get(), 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_.get(), FALSE);
    layout_.reset(pango_layout_new(context_.get()));
    pango_layout_set_single_paragraph_mode(layout_.get(), TRUE);
  }

  // The type and the direction of a document's pages.
  void Begin(const PageGeometry& g) {
    // Must run before the first DrawLine, and again for each document, since DrawLine takes cell,
    // pitch and direction from `g_`.
    g_ = g;
    pango_font_description_set_absolute_size(font_.get(), g.em * PANGO_SCALE);
    // East gravity: the line runs down, and HarfBuzz gives the glyphs their vertical forms.
    pango_context_set_base_gravity(context_.get(), g.vertical ? PANGO_GRAVITY_EAST : PANGO_GRAVITY_SOUTH);
    // The layout keeps its own copy of the description, so a new size in `font_` reaches it only
    // by setting it again. The gravity was changed on the context behind the layout's back, hence
    // the explicit notice that follows.
    pango_layout_set_font_description(layout_.get(), font_.get());
    pango_layout_context_changed(layout_.get());
  }

  // One line whose first cell has its origin at `origin`: each glyph centred
  // in its cell, across the line on the em box's middle.
  void DrawLine(cairo_t* cr, const Line& line, Point origin) {
    // LayOut stores no blanks, so a line of nothing but blanks ends here too.
    if (line.chars.empty()) return;
    std::string text;
    std::vector<int> charAt;  // the char of each byte of text
    PangoAttrList* attributes = pango_attr_list_new();
    for (size_t i = 0; i < line.chars.size(); ++i) {
      const PlacedChar& c = line.chars[i];
      const size_t start = text.size();
      text += c.utf8;
      // Gives each byte just added the index of its character: a three-byte kana followed by "A"
      // makes 0, 0, 0, 1. The glyph loop uses this to get from Pango's byte offsets back to a
      // cell.
      charAt.resize(text.size(), static_cast<int>(i));
      if (c.fullWidth) continue;
      // A half-width character takes the font's half-width form, so that its
      // glyph fits its half cell; in vertical writing it lies on its side.
      auto over = [&](PangoAttribute* a) {
        // A new attribute covers the whole text, so it is narrowed to this character's bytes; the
        // list then owns it.
        a->start_index = static_cast<guint>(start);
        a->end_index = static_cast<guint>(text.size());
        pango_attr_list_insert(attributes, a);
      };
      over(pango_attr_font_features_new("hwid"));
      if (g_.vertical) over(pango_attr_gravity_new(PANGO_GRAVITY_SOUTH));
    }
    // One glyph a character: no ligature takes two cells.
    pango_attr_list_insert_before(attributes, pango_attr_font_features_new("-liga,-clig,-dlig"));
    pango_layout_set_text(layout_.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout_.get(), attributes);
    pango_attr_list_unref(attributes);

    cairo_save(cr);
    // The move comes before the turn, so that the line rotates about its own origin. After the
    // quarter turn a point 10 along and 4 across lies 10 below that origin and 4 to its left.
    cairo_translate(cr, origin.x, origin.y);
    if (g_.vertical) cairo_rotate(cr, std::numbers::pi / 2);  // the line's x runs down, its y to the left
    PangoLayoutLine* laid = pango_layout_get_line_readonly(layout_.get(), 0);
    for (GSList* r = laid ? laid->runs : nullptr; r; r = r->next) {
      // The runs belong to the layout and are read-only, so the offsets are changed in a copy,
      // freed after drawing.
      PangoGlyphItem* run = pango_glyph_item_copy(static_cast<PangoGlyphItem*>(r->data));
      PangoGlyphString* glyphs = run->glyphs;
      for (int k = 0; k < glyphs->num_glyphs; ++k) {
        PangoGlyphInfo& gi = glyphs->glyphs[k];
        // A cluster offset counts bytes from the start of its run, and the run's offset counts
        // from the start of the text; their sum indexes `charAt`.
        const PlacedChar& c = line.chars[charAt[run->item->offset + glyphs->log_clusters[k]]];
        PangoRectangle logical;
        pango_font_get_glyph_extents(run->item->analysis.font, gi.glyph, nullptr, &logical);
        const double length = c.fullWidth ? g_.cell : g_.cell / 2;
        // Columns are half cells. With a cell of 12, a half-width character in column 3 starts at
        // 18 and has 6 to fill; a glyph 5 wide is moved in by 0.5, to 18.5.
        const double along = c.column * g_.cell / 2 + (length - gi.geometry.width / double(PANGO_SCALE)) / 2;
        // Gives the baseline's distance from the line's edge. With a pitch of 18 and a glyph box
        // from 9 above the baseline to 3 below it, this is 9 + 3 = 12, so the box spans 3 to 15,
        // centred on 9.
        const double across = g_.pitch / 2 - (logical.y + logical.height / 2.0) / PANGO_SCALE;
        // Added rather than assigned, to keep any offset the shaping gave the glyph.
        gi.geometry.x_offset += PangoUnits(along);
        gi.geometry.y_offset += PangoUnits(across);
        gi.geometry.width = 0;  // every glyph placed from the line's origin
      }
      // A line can split into several runs, by font or by gravity. Each starts again from the
      // line's origin, because the offsets above already hold the full distance.
      cairo_move_to(cr, 0, 0);
      pango_cairo_show_glyph_item(cr, text.c_str(), run);
      pango_glyph_item_free(run);
    }
    cairo_restore(cr);
  }

 private:
  FontPtr font_;
  ContextPtr context_;
  LayoutPtr layout_;
  PageGeometry g_;
};

void DrawPage(cairo_t* cr, Typesetter& t, const PrintedDocument& d, int page) {
  // Line numbers restart at 0 on each page. Sixty lines at 30 a page make three pages, and the
  // last gets an empty span and stays blank.
  const std::span<const Line> lines = d.layout.PageLines(page);
  for (size_t i = 0; i < lines.size(); ++i) t.DrawLine(cr, lines[i], CellOrigin(d.geometry, static_cast<int>(i), 0));
}

// Cairo reports no error at the failing call but keeps it in the surface, so one check after the
// drawing finds an earlier failure.
void Check(cairo_surface_t* s) {
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    throw DrawError{std::string("the page could not be drawn: ") + cairo_status_to_string(cairo_surface_status(s))};
}

std::string OutlineName(const PrintedDocument& d) {
  // Number 12 with the title "Memo" gives "12 Memo", and without a title "12"; number 0 leaves the
  // title alone.
  if (d.number == 0) return d.title;
  return std::to_string(d.number) + (d.title.empty() ? "" : " " + d.title);
}

std::string PdfOf(const std::vector<PrintedDocument>& documents, const DrawOptions& options) {
  Typesetter t(options.font);
  // Declared before the surface, and so destroyed after it: a surface released by an exception may
  // still write here.
  std::string out;
  const PageGeometry first = documents.empty() ? PageGeometry{} : documents[0].geometry;
  SurfacePtr surface(cairo_pdf_surface_create_for_stream(Append, &out, first.width, first.height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "lwdisk " ROVAK_VERSION);
  if (documents.size() == 1 && !documents[0].title.empty())
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, documents[0].title.c_str());
  CairoPtr cr(cairo_create(surface.get()));
  int page = 1;
  for (const PrintedDocument& d : documents) {
    // Pages count from 1 through the whole PDF: after a first document of three pages, the second
    // links to page 4.
    const std::string link = "page=" + std::to_string(page);
    cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT, OutlineName(d).c_str(), link.c_str(),
                                  static_cast<cairo_pdf_outline_flags_t>(0));
    t.Begin(d.geometry);
    for (int p = 0; p < d.layout.pages; ++p, ++page) {
      // The size must be set before anything is drawn on the page; documents may differ in paper
      // or orientation.
      cairo_pdf_surface_set_size(surface.get(), d.geometry.width, d.geometry.height);
      DrawPage(cr.get(), t, d, p);
      cairo_show_page(cr.get());
    }
  }
  cr.reset();
  // Finishing writes the rest of the PDF, so `out` is complete only after this.
  cairo_surface_finish(surface.get());
  Check(surface.get());
  return out;
}

std::vector<std::string> PicturesOf(const std::vector<PrintedDocument>& documents, const DrawOptions& options,
                                      Surface kind) {
  Typesetter t(options.font);
  std::vector<std::string> pictures;
  for (const PrintedDocument& d : documents) {
    t.Begin(d.geometry);
    // Points to pixels: at 150 dpi an A4 width of 595.28 points becomes 1240 pixels. SVG stays in
    // points.
    const double scale = kind == Surface::Png ? options.dpi / 72 : 1;
    for (int p = 0; p < d.layout.pages; ++p) {
      // The reference holds for this turn of the loop only, as the next emplace_back may move the
      // strings; the surface writing to it is gone by then.
      std::string& out = pictures.emplace_back();
      SurfacePtr surface(kind == Surface::Png
                             ? cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                          static_cast<int>(std::lround(d.geometry.width * scale)),
                                                          static_cast<int>(std::lround(d.geometry.height * scale)))
                             : cairo_svg_surface_create_for_stream(Append, &out, d.geometry.width, d.geometry.height));
      Check(surface.get());
      CairoPtr cr(cairo_create(surface.get()));
      cairo_set_source_rgb(cr.get(), 1, 1, 1);  // the paper
      cairo_paint(cr.get());
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      cairo_scale(cr.get(), scale, scale);
      DrawPage(cr.get(), t, d, p);
      cr.reset();
      // An image surface has to be encoded explicitly, whereas an SVG surface writes its stream as
      // it is finished.
      if (kind == Surface::Png) {
        cairo_surface_flush(surface.get());
        cairo_surface_write_to_png_stream(surface.get(), Append, &out);
      } else {
        cairo_surface_finish(surface.get());
      }
      Check(surface.get());
    }
  }
  return pictures;
}

}  // namespace
}  // namespace rovak::print

// C linkage keeps the name unmangled, so that dlsym finds it under kDrawEntryName.
extern "C" __attribute__((visibility("default"))) int rovak_draw_pages(const char* request, size_t size,
                                                                      rovak::print::wire::PutBytes put,
                                                                      void* closure) {
  using namespace rovak::print;
  auto fail = [&](const std::string& why) {
    put(closure, why.data(), why.size());
    return 1;
  };
  try {
    wire::Reader reader(request, size);
    wire::Drawing d;
    if (!wire::ReadRequest(reader, d)) return fail("the drawing module was given a request it cannot read");
    std::vector<std::string> files;
    if (d.surface == Surface::Pdf)
      files.push_back(PdfOf(d.documents, d.options));
    else
      files = PicturesOf(d.documents, d.options, d.surface);
    // Nothing is handed over until all files are drawn, so a failed drawing passes only its
    // reason, which the caller takes from the last piece received.
    for (const std::string& f : files) put(closure, f.data(), f.size());
    return 0;
  } catch (const DrawError& e) {
    // DrawError does not derive from std::exception, so it needs its own handler; here `what` is a
    // field.
    return fail(e.what);
  } catch (const std::exception& e) {
    return fail(std::string("the pages could not be drawn: ") + e.what());
  }
}
