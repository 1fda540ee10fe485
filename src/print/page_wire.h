// The documents and options of a drawing as bytes, and back: what crosses
// from lwdisk into the drawing module, whose C++ runtime is not lwdisk's.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "print/page_writer.h"

namespace rovak::print::wire {

// The module's one entry: draws the request and hands each file's bytes (the
// PDF, or each page's picture) to `put`; on a failure it returns nonzero and
// hands over the reason instead.
using PutBytes = void (*)(void* closure, const char* bytes, size_t size);
using DrawEntry = int (*)(const char* request, size_t size, PutBytes put, void* closure);
constexpr const char* kDrawEntryName = "rovak_draw_pages";

class Writer {
 public:
  void Number(double v) { Raw(&v, sizeof v); }
  void Count(uint32_t v) { Raw(&v, sizeof v); }
  void Text(std::string_view s) {
    Count(static_cast<uint32_t>(s.size()));
    bytes.append(s);
  }
  std::string bytes;

 private:
  void Raw(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
};

// Reads what Writer wrote; a request cut short reads as zeros and sets `bad`.
class Reader {
 public:
  Reader(const char* p, size_t n) : p_(p), end_(p + n) {}
  double Number() {
    double v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  uint32_t Count() {
    uint32_t v = 0;
    Raw(&v, sizeof v);
    return v;
  }
  std::string Text() {
    const uint32_t n = Count();
    if (n > static_cast<size_t>(end_ - p_)) return bad = true, std::string();
    std::string s(p_, n);
    p_ += n;
    return s;
  }
  bool bad = false;

 private:
  void Raw(void* v, size_t n) {
    if (n > static_cast<size_t>(end_ - p_)) {
      bad = true;
      return;
    }
    std::memcpy(v, p_, n);
    p_ += n;
  }
  const char* p_;
  const char* end_;
};

inline std::string Request(const std::vector<PrintedDocument>& documents, const DrawOptions& options, Surface s) {
  Writer w;
  w.Count(static_cast<uint32_t>(s));
  w.Text(options.font);
  w.Number(options.dpi);
  w.Count(static_cast<uint32_t>(documents.size()));
  for (const PrintedDocument& d : documents) {
    w.Count(static_cast<uint32_t>(d.number));
    w.Text(d.title);
    const PageGeometry& g = d.geometry;
    for (double v : {g.width, g.height, g.vertical ? 1.0 : 0.0, g.cell, g.pitch, g.em, g.blockX, g.blockY}) w.Number(v);
    w.Count(static_cast<uint32_t>(d.layout.linesPerPage));
    w.Count(static_cast<uint32_t>(d.layout.pages));
    w.Count(static_cast<uint32_t>(d.layout.lines.size()));
    for (const Line& line : d.layout.lines) {
      w.Count(static_cast<uint32_t>(line.chars.size()));
      for (const PlacedChar& c : line.chars) {
        w.Text(c.utf8);
        w.Count(static_cast<uint32_t>(c.column));
        w.Count(c.fullWidth ? 1 : 0);
      }
    }
  }
  return w.bytes;
}

struct Drawing {
  std::vector<PrintedDocument> documents;
  DrawOptions options;
  Surface surface = Surface::Pdf;
};

inline bool ReadRequest(Reader& r, Drawing& d) {
  d.surface = static_cast<Surface>(r.Count());
  d.options.font = r.Text();
  d.options.dpi = r.Number();
  for (uint32_t n = r.Count(); n > 0 && !r.bad; --n) {
    PrintedDocument& doc = d.documents.emplace_back();
    doc.number = static_cast<int>(r.Count());
    doc.title = r.Text();
    PageGeometry& g = doc.geometry;
    g.width = r.Number(), g.height = r.Number(), g.vertical = r.Number() != 0;
    g.cell = r.Number(), g.pitch = r.Number(), g.em = r.Number(), g.blockX = r.Number(), g.blockY = r.Number();
    doc.layout.linesPerPage = static_cast<int>(r.Count());
    doc.layout.pages = static_cast<int>(r.Count());
    for (uint32_t k = r.Count(); k > 0 && !r.bad; --k) {
      Line& line = doc.layout.lines.emplace_back();
      for (uint32_t c = r.Count(); c > 0 && !r.bad; --c) {
        PlacedChar& p = line.chars.emplace_back();
        p.utf8 = r.Text();
        p.column = static_cast<int>(r.Count());
        p.fullWidth = r.Count() != 0;
      }
    }
  }
  return !r.bad;
}

}  // namespace rovak::print::wire
