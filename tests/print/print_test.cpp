// lwdisk print and preview, the pages read back with poppler's tools: the
// paper and the grid, where each character lands, the lines of each page
// against lwdisk cat --wraps, vertical forms, and the fonts embedded.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "docdisk/layout.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"
#include "support/utf16.h"

namespace rovak {
namespace {

constexpr double kPt = 72 / 25.4;  // points in a millimetre

// A paper in its orientation, and the format form's maxima for it.
struct Paper {
  int size, orientation;
  double widthMm, heightMm;
  int maxChars, maxLines;
};
constexpr Paper kPapers[] = {
    {1, 1, 210, 297, 52, 35}, {1, 2, 297, 210, 74, 24}, {2, 1, 257, 364, 63, 42},
    {2, 2, 364, 257, 90, 30}, {3, 1, 182, 257, 44, 30}, {3, 2, 257, 182, 64, 21},
};
const Paper& PaperOf(int size, int orientation) {
  for (const Paper& p : kPapers)
    if (p.size == size && p.orientation == orientation) return p;
  throw std::logic_error("no such paper");
}

bool HavePoppler() { return std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null") == 0; }
#define NEED_POPPLER() \
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo, pdffonts) is not installed"

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// A field of pdfinfo's output: "Pages:          2" gives "2".
std::string Field(const std::string& pdfinfo, const std::string& name) {
  std::istringstream in(pdfinfo);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) {
      const size_t from = line.find_first_not_of(' ', name.size() + 1);
      return from == std::string::npos ? "" : line.substr(from);
    }
  return "";
}

// The number after `key="` in a line of pdftotext -bbox.
double Attribute(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "=\"");
  return at == std::string::npos ? -1 : std::stod(line.substr(at + key.size() + 2));
}

struct Word {
  double x0, y0, x1, y1;
  std::string text;
  double Cx() const { return (x0 + x1) / 2; }
  double Cy() const { return (y0 + y1) / 2; }
};
struct PdfPage {
  double width = 0, height = 0;
  std::vector<Word> words;
};

// pdftotext -bbox: each page's size and the box of each word.
std::vector<PdfPage> Boxes(const std::string& pdf) {
  std::vector<PdfPage> pages;
  std::istringstream in(Shell("pdftotext -bbox '" + pdf + "' -"));
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) pages.push_back({Attribute(line, "width"), Attribute(line, "height"), {}});
    const size_t open = line.find("\">"), close = line.find("</word>");
    if (line.find("<word ") != std::string::npos && open != std::string::npos && close != std::string::npos &&
        !pages.empty())
      pages.back().words.push_back({Attribute(line, "xMin"), Attribute(line, "yMin"), Attribute(line, "xMax"),
                                    Attribute(line, "yMax"), line.substr(open + 2, close - open - 2)});
  }
  return pages;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

test::LwdiskResult Lwdisk(std::vector<std::string> args) { return test::Lwdisk(args); }

// One format, its page drawn full: every line of the block holds its characters.
struct GridCase {
  int paper, orientation, direction, top, left, chars, lines;
};

TEST(Preview, TheGridFillsThePaperInEachPaperOrientationAndDirection) {
  NEED_POPPLER();
  const GridCase cases[] = {
      {1, 1, 1, 5, 8, 40, 30},  {1, 1, 1, 0, 0, 52, 35},  {1, 2, 1, 10, 12, 62, 14}, {2, 1, 1, 3, 4, 59, 39},
      {2, 2, 1, 10, 12, 78, 20}, {3, 1, 1, 0, 12, 32, 30}, {3, 2, 1, 10, 0, 64, 11},  {1, 1, 2, 5, 8, 44, 30},
      {2, 2, 2, 0, 0, 90, 30},  {3, 1, 2, 10, 12, 32, 20}, {3, 2, 2, 4, 3, 61, 17},
  };
  test::TempDir dir;
  for (const GridCase& c : cases) {
    const Paper& p = PaperOf(c.paper, c.orientation);
    const bool vertical = c.direction == 2;
    SCOPED_TRACE(::testing::Message() << "/P" << c.paper << " /D" << c.orientation << " /T" << c.direction << " /U"
                                    << c.top << " /L" << c.left << " /J" << c.chars << " /G" << c.lines);
    // No line feed: each line wraps when full, and the text ends on the empty line after the last wrap.
    const std::string text = dir.Write("full.txt", Repeat("漢", c.chars * c.lines));
    const std::string pdf = dir.Path("full.pdf");
    const auto r = Lwdisk({"preview", text, "/P" + std::to_string(c.paper), "/D" + std::to_string(c.orientation),
                           "/T" + std::to_string(c.direction), "/U" + std::to_string(c.top),
                           "/L" + std::to_string(c.left), "/J" + std::to_string(c.chars),
                           "/G" + std::to_string(c.lines), "-o", pdf, "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<PdfPage> pages = Boxes(pdf);
    // The lines fill the page; the empty line after the last wrap opens a second.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NEAR(pages[0].width, p.widthMm * kPt, 0.01);
    EXPECT_NEAR(pages[0].height, p.heightMm * kPt, 0.01);
    EXPECT_TRUE(pages[1].words.empty());

    const double width = p.widthMm * kPt, height = p.heightMm * kPt;
    const double cell = (vertical ? height : width) / p.maxChars;
    const double pitch = (vertical ? width : height) / p.maxLines;
    const double em = std::min(cell, pitch / 1.5);
    const std::vector<Word>& w = pages[0].words;
    if (!vertical) {
      // A line is one word: from the left margin's end to its last cell.
      ASSERT_EQ(w.size(), static_cast<size_t>(c.lines));
      for (int i : {0, c.lines - 1}) {
        EXPECT_NEAR(w[i].x0, c.left * cell, 0.05);
        EXPECT_NEAR(w[i].x1, (c.left + c.chars) * cell, 0.05);
        EXPECT_NEAR(w[i].Cy(), (c.top + i + 0.5) * pitch, 0.05);
        EXPECT_NEAR(w[i].y1 - w[i].y0, em, 0.05);  // the type's size, whatever Pango's resolution
      }
    } else {
      // Each character a word: columns from the right, characters down.
      ASSERT_EQ(w.size(), static_cast<size_t>(c.lines * c.chars));
      auto expectAt = [&](int line, int k) {
        const auto found = std::find_if(w.begin(), w.end(), [&](const Word& x) {
          return std::abs(x.Cx() - (width - (c.top + line + 0.5) * pitch)) < 0.05 &&
                 std::abs(x.Cy() - (c.left + k + 0.5) * cell) < 0.05;
        });
        EXPECT_NE(found, w.end()) << "no character of line " << line << " in cell " << k;
        if (found != w.end()) {
          EXPECT_NEAR(found->y1 - found->y0, em, 0.05);
        }
      };
      expectAt(0, 0);
      expectAt(0, 1);
      expectAt(1, 0);
      expectAt(c.lines - 1, c.chars - 1);
    }
  }
}

// Half-width characters take half a cell, and a full-width one after an odd
// run stands after the converter's half-width blank.
TEST(Preview, HalfWidthTakesHalfACellFullWidthAWholeOne) {
  NEED_POPPLER();
  test::TempDir dir;
  const std::string text = dir.Write("mix.txt", std::string("a") + "あbcい" + " ｱｲｳ漢\n");
  const std::string pdf = dir.Path("mix.pdf");
  ASSERT_EQ(Lwdisk({"preview", text, "-o", pdf}).status, 0);  // A4 portrait, left margin 8
  const std::vector<PdfPage> pages = Boxes(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const double cell = 210 * kPt / 52;
  // columns: a 0, the blank that evens it 1, あ 2-3, b 4, c 5, い 6-7, blank 8, ｱ 9, ｲ 10, ｳ 11, 漢 12-13
  const struct {
    const char* text;
    double from, to;  // in half-width columns from the margin
  } want[] = {{"a", 0, 1}, {"あbcい", 2, 8}, {"ｱｲｳ漢", 9, 14}};
  ASSERT_EQ(pages[0].words.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(pages[0].words[i].text, want[i].text);
    EXPECT_NEAR(pages[0].words[i].x0, (8 + want[i].from / 2) * cell, 0.05) << want[i].text;
    EXPECT_NEAR(pages[0].words[i].x1, (8 + want[i].to / 2) * cell, 0.05) << want[i].text;
  }
}

// A page's ink as a PNG shows it: the box of the dark pixels in one cell.
struct Ink {
  double x0, y0, x1, y1;  // pixels
  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
  double Cx() const { return (x0 + x1) / 2; }
  double Cy() const { return (y0 + y1) / 2; }
};
Ink InkIn(const std::string& png, double x0, double y0, double x1, double y1) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  Ink ink{1e9, 1e9, -1, -1};
  for (int y = static_cast<int>(y0); data && y < static_cast<int>(y1); ++y)
    for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
      const unsigned char green = data[y * stride + x * 4 + 1];
      if (green > 128) continue;
      ink = {std::min(ink.x0, double(x)), std::min(ink.y0, double(y)), std::max(ink.x1, x + 1.0),
             std::max(ink.y1, y + 1.0)};
    }
  cairo_surface_destroy(s);
  return ink;
}

// In vertical writing punctuation and the long vowel mark take their vertical
// forms, and a half-width character lies on its side.
TEST(Preview, VerticalWritingTakesVerticalFormsAndTurnsHalfWidth) {
  const struct {
    const char* text;
    int direction;
    bool upperRight;  // the mark's ink in its cell: upper right, else lower left; unchecked for the rest
    bool wide;        // wider than tall
  } cases[] = {
      {"、", 1, false, false}, {"、", 2, true, false}, {"。", 1, false, false}, {"。", 2, true, false},
      {"ー", 1, false, true},  {"ー", 2, false, false}, {"l", 1, false, false},  {"l", 2, false, true},
  };
  test::TempDir dir;
  const double dpi = 150, px = dpi / 72;
  const double width = 210 * kPt, height = 297 * kPt;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " /T" << c.direction);
    const std::string text = dir.Write("mark.txt", std::string(c.text) + "\n");
    const std::string png = dir.Path("mark.png");
    const auto r = Lwdisk({"preview", text, "/T" + std::to_string(c.direction), "/U0", "/L0", "-o", png, "--dpi",
                           "150", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first cell: A4 portrait, no margins; a half-width character's half cell.
    const bool vertical = c.direction == 2;
    const double cell = (vertical ? height : width) / (vertical ? 52 : 52);
    const double pitch = (vertical ? width : height) / 35;
    const double along = std::string(c.text) == "l" ? cell / 2 : cell;
    const double x0 = vertical ? width - pitch : 0, x1 = vertical ? width : along;
    const double y0 = 0, y1 = vertical ? along : pitch;
    const Ink ink = InkIn(dir.Path("mark-1.png"), x0 * px, y0 * px, x1 * px, y1 * px);
    ASSERT_GT(ink.x1, 0) << "no ink in the first cell";
    const bool wide = ink.Width() > ink.Height();
    EXPECT_EQ(wide, c.wide);
    if (std::string(c.text) == "、" || std::string(c.text) == "。") {
      const double cx = (x0 + x1) / 2 * px, cy = (y0 + y1) / 2 * px;
      EXPECT_EQ(ink.Cx() > cx && ink.Cy() < cy, c.upperRight);
      EXPECT_EQ(ink.Cx() < cx && ink.Cy() > cy, !c.upperRight);
    }
  }
}

// A blank disk with the texts put on it, each with its options; the lines put printed.
using Texts = std::vector<std::pair<std::string, std::vector<std::string>>>;
struct Disk {
  test::TempDir dir;
  std::string image = dir.Path("disk.img");
  std::string put;
  explicit Disk(const Texts& texts) {
    EXPECT_EQ(Lwdisk({"format", image}).status, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      std::vector<std::string> args = {"put", image, dir.Write("text" + std::to_string(i + 1) + ".txt", texts[i].first)};
      args.insert(args.end(), texts[i].second.begin(), texts[i].second.end());
      const auto r = Lwdisk(args);
      EXPECT_EQ(r.status, 0) << r.err;
      put += r.out;
    }
  }
};

// Lines without their blanks, the empty ones left out.
std::vector<std::string> Unblanked(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string kept;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == ' ' || line[i] == '\f') continue;
      if (line.compare(i, 3, "　") == 0) {
        i += 2;
        continue;
      }
      kept += line[i];
    }
    if (!kept.empty()) lines.push_back(kept);
  }
  return lines;
}

// A text of many lines: long ones that wrap, half-width runs, blank lines.
std::string ManyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i % 7 == 3) s += "\n";
    else if (i % 5 == 0) s += "行" + std::to_string(i) + Repeat("とても長い行は折り返す。", 6) + "\n";
    else s += "ABC " + std::to_string(i) + " ｶﾀｶﾅ と かな、漢字。\n";
  }
  return s;
}

// What each page's text holds is, line by line, what cat --wraps gives for
// that page's lines; the pages are as many as the index record counts.
TEST(Print, EachPageHoldsTheDocumentsOwnLinesAndItsRecordsPages) {
  NEED_POPPLER();
  const int linesPerPage = 20;
  Disk disk(Texts{{ManyLines(70), {"/G20", "/J30"}}, {Repeat("あ\n", 18) + "い\n", {"/G20"}}, {"", {}}});
  const std::string pdf = disk.dir.Path("out.pdf");
  const auto r = Lwdisk({"print", disk.image, "1", "2", "3", "-o", pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;

  std::vector<int> recordPages;  // from put's lines: "... pages N"
  for (size_t at = 0; (at = disk.put.find(" pages ", at)) != std::string::npos; at += 7)
    recordPages.push_back(std::stoi(disk.put.substr(at + 7)));
  ASSERT_EQ(recordPages.size(), 3u);
  // The second's 19 lines and the empty one after them fill its page: the record counts a blank page after it.
  EXPECT_EQ(recordPages[1], 2);
  EXPECT_EQ(std::stoi(Field(Shell("pdfinfo '" + pdf + "'"), "Pages")),
            recordPages[0] + recordPages[1] + recordPages[2]);

  // The first document, page by page.
  const std::string cat = Lwdisk({"cat", disk.image, "1", "--wraps"}).out;
  std::vector<std::string> catLines;
  std::istringstream in(cat);
  for (std::string line; std::getline(in, line);) catLines.push_back(line);
  for (int p = 0; p < recordPages[0]; ++p) {
    SCOPED_TRACE(p + 1);
    std::string pageLines;
    for (int i = p * linesPerPage; i < std::min<int>((p + 1) * linesPerPage, catLines.size()); ++i)
      pageLines += catLines[i] + "\n";
    const std::string page = Shell("pdftotext -layout -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) +
                                   " '" + pdf + "' -");
    EXPECT_EQ(Unblanked(page), Unblanked(pageLines));
  }
}

TEST(Print, FontsAreEmbeddedAndTheOutlineNamesEachDocument) {
  NEED_POPPLER();
  Disk disk(Texts{{"一つ目\n", {"--title", "one"}}, {"二つ目\n", {"/T2", "--title", "two"}}});
  const std::string one = disk.dir.Path("one.pdf"), both = disk.dir.Path("both.pdf");
  ASSERT_EQ(Lwdisk({"print", disk.image, "2", "-o", one}).status, 0);
  ASSERT_EQ(Lwdisk({"print", disk.image, "1", "2", "-o", both}).status, 0);
  const std::string fonts = Shell("pdffonts '" + both + "'");
  EXPECT_NE(fonts.find("IPAexMincho"), std::string::npos) << fonts;
  std::istringstream rows(fonts);
  std::string row;
  std::getline(rows, row);
  std::getline(rows, row);
  int count = 0;
  for (; std::getline(rows, row); ++count) EXPECT_NE(row.find(" yes yes "), std::string::npos) << row;
  EXPECT_GT(count, 0);
  // --font takes any name fontconfig gives the family.
  const std::string named = disk.dir.Path("named.pdf");
  ASSERT_EQ(Lwdisk({"print", disk.image, "1", "-o", named, "--font", "IPAex明朝"}).status, 0);
  EXPECT_NE(Shell("pdffonts '" + named + "'").find("IPAexMincho"), std::string::npos);
  // One document: its title is the PDF's; each document opens a page of its own.
  EXPECT_EQ(Field(Shell("pdfinfo '" + one + "'"), "Title"), "ｔｗｏ");
  EXPECT_EQ(Field(Shell("pdfinfo '" + both + "'"), "Title"), "");
  EXPECT_EQ(Field(Shell("pdfinfo '" + both + "'"), "Pages"), "2");
  // The outline: an entry a document, each naming its number and title.
  const std::vector<uint8_t> file = test::ReadFile(both);
  const std::string bytes(file.begin(), file.end());
  EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
  for (const std::u16string& entry : {std::u16string(u"1 ｏｎｅ"), std::u16string(u"2 ｔｗｏ")}) {
    std::string hex;  // as the PDF writes a text string: UTF-16BE in hex
    for (unsigned char b : test::Utf16(entry, true)) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
    EXPECT_NE(bytes.find("/Title <" + hex + ">"), std::string::npos) << hex;
  }
}

// An overwrite's document is drawn with the format and text it was given last.
TEST(Print, AnOverwrittenDocumentIsDrawnInItsNewFormat) {
  NEED_POPPLER();
  Disk disk(Texts{{"初めの文書\n", {}}, {"縦書きの上書き\n", {"--index", "1", "/P2", "/D2", "/T2", "/G20"}}});
  const std::string pdf = disk.dir.Path("over.pdf");
  ASSERT_EQ(Lwdisk({"print", disk.image, "1", "-o", pdf}).status, 0);
  const std::vector<PdfPage> pages = Boxes(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 364 * kPt, 0.01);  // B4 landscape
  EXPECT_NEAR(pages[0].height, 257 * kPt, 0.01);
  ASSERT_EQ(pages[0].words.size(), 7u);  // vertical: a word a character
  EXPECT_EQ(pages[0].words[0].text + pages[0].words[1].text, "縦書");
  EXPECT_GT(pages[0].words[0].Cx(), pages[0].width / 2);
  EXPECT_LT(pages[0].words[0].Cy(), pages[0].words[1].Cy());
}

TEST(Print, PicturesAPageEachAndAPdfOnStandardOutput) {
  Disk disk(Texts{{Repeat("あ\n", 40), {}}});  // 41 lines of 30: two pages
  const std::string png = disk.dir.Path("page.png"), svg = disk.dir.Path("page.svg");
  auto r = Lwdisk({"print", disk.image, "1", "-o", png, "--dpi", "72"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, png.substr(0, png.size() - 4) + "-1.png\n" + png.substr(0, png.size() - 4) + "-2.png\n");
  for (const char* name : {"page-1.png", "page-2.png"}) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(disk.dir.Path(name).c_str());
    EXPECT_EQ(cairo_image_surface_get_width(s), 595);  // A4 at 72 dpi
    EXPECT_EQ(cairo_image_surface_get_height(s), 842);
    cairo_surface_destroy(s);
  }
  r = Lwdisk({"print", disk.image, "1", "-qo", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");  // -q: the files are written, and not named
  const std::vector<uint8_t> page2 = test::ReadFile(disk.dir.Path("page-2.svg"));
  EXPECT_NE(std::string(page2.begin(), page2.end()).find("width=\"595.275591pt\" height=\"841.889764pt\""), std::string::npos);
  r = Lwdisk({"print", disk.image, "1", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
}

// What cannot be drawn is refused in words, and no file is written.
TEST(Print, RefusalsSayWhyAndWriteNothing) {
  Disk disk(Texts{{"文書\n", {}}});
  const std::string out = disk.dir.Path("x.pdf");
  const std::string text = disk.dir.Path("text1.txt");
  const std::string exists = disk.dir.Write("exists.pdf", std::string("old"));
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"print", disk.image, "1"}, "needs -o OUT"},
      {{"print", disk.image, "1", "-o", disk.dir.Path("x.jpg")}, "names no page format"},
      {{"print", disk.image, "1", "-o", out, "--dpi", "300"}, "--dpi is for PNG pages"},
      {{"print", disk.image, "2", "-o", out}, "no document 2"},
      {{"print", disk.image, "1", "-o", out, "--font", "No Such Font Family"}, "is not installed"},
      {{"print", disk.image, "1", "-o", exists}, "the file exists (--force replaces it)"},
      {{"preview", text, "/J45", "-o", out}, "characters per line /J45, with the left margin 8 is more than the paper's 52"},
      {{"preview", text, "/P4", "-o", out}, "paper size /P4, is not one the form offers"},
      {{"preview", text, "/G31", "/U5", "-o", out}, "lines per page /G31, with the top margin 5 is more than the paper's 35"},
      {{"preview", disk.dir.Path("none.txt"), "-o", out}, "cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto r = Lwdisk(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::ifstream(out).good());
  EXPECT_EQ(test::ReadFile(exists), std::vector<uint8_t>({'o', 'l', 'd'}));
}

// Preview draws what put writes: the same pages as printing the document put.
TEST(Preview, DrawsTheDocumentPutWouldWrite) {
  NEED_POPPLER();
  const std::string text = ManyLines(50);
  const std::vector<std::string> options = {"/P3", "/D2", "/J50", "/G15", "/U3", "/L2"};
  Disk disk(Texts{{text, options}});
  const std::string printed = disk.dir.Path("printed.pdf"), previewed = disk.dir.Path("previewed.pdf");
  ASSERT_EQ(Lwdisk({"print", disk.image, "1", "-o", printed}).status, 0);
  std::vector<std::string> args = {"preview", disk.dir.Path("text1.txt"), "-o", previewed};
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_EQ(Lwdisk(args).status, 0);
  const std::vector<PdfPage> a = Boxes(printed), b = Boxes(previewed);
  ASSERT_EQ(a.size(), b.size());
  for (size_t p = 0; p < a.size(); ++p) {
    ASSERT_EQ(a[p].words.size(), b[p].words.size());
    for (size_t i = 0; i < a[p].words.size(); ++i) {
      EXPECT_EQ(a[p].words[i].text, b[p].words[i].text);
      EXPECT_NEAR(a[p].words[i].x0, b[p].words[i].x0, 0.001);
      EXPECT_NEAR(a[p].words[i].y0, b[p].words[i].y0, 0.001);
    }
  }
}

// A text over the size limit is cut where rovak cuts it, and said so.
TEST(Preview, ALongTextIsCutWhereTheWriterCutsIt) {
  NEED_POPPLER();
  test::TempDir dir;
  const std::string line = Repeat("あ", 20) + "\n";  // 41 Shift-JIS bytes
  const std::string text = dir.Write("long.txt", Repeat(line, 1200));
  const std::string pdf = dir.Path("long.pdf");
  const auto r = Lwdisk({"preview", text, "-o", pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cut at the end of the last line that fits"), std::string::npos) << r.err;
  // 45,047 bytes take 1098 whole lines and the empty one after them: 1099 lines of 30 a page.
  EXPECT_EQ(Field(Shell("pdfinfo '" + pdf + "'"), "Pages"), std::to_string(1 + 1099 / 30));
}

// From a disk another program wrote: a free document is refused, one whose
// chain breaks is drawn as far as it reads, and a record whose page count
// differs from the lines is said; the rest are drawn and the status is 1.
TEST(Print, DrawsWhatReadsAndSaysWhatDoesNot) {
  NEED_POPPLER();
  test::FixtureDisk fixture;
  fixture.documents = {
      {.slot = 1, .cylinders = {2}},
      {.slot = 2, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14},
      {.slot = 4, .cylinders = {7}, .units = 5},
  };
  DiskImage image = test::LanwordImage(fixture);
  // Document 4's last unit names a next one that lies beyond its cylinder list.
  test::EditUnit(image, 7, 5, [](auto& u) { u[lw::unit::kNext] = 6; });
  for (int u = 6; u <= 13; ++u)
    test::EditUnit(image, 7, u, [u](auto& v) {
      v = {lw::unit::kTextType, uint8_t(u - 1), uint8_t(u + 1), 0, 0, 0};
      v.resize(1024);
    });
  test::TempDir dir;
  const std::string path = test::WriteRawImage(dir, "disk.img", image), pdf = dir.Path("out.pdf");
  const auto r = Lwdisk({"print", path, "1", "2", "4", "-o", pdf});
  EXPECT_EQ(r.status, 1);
  // The fixture's records count 2 pages for a text of one line.
  EXPECT_EQ(r.err, "lwdisk: " + path + ": document 1 lays out as 1 page; its index record says 2\n" +
                       "lwdisk: " + path + ": document 2 is a free document, whose units lwdisk cannot lay out as pages\n" +
                       "lwdisk: " + path +
                       ": document 4 breaks off: its text unit 14 lies beyond its cylinder list; its pages hold what "
                       "came before\n");
  const std::vector<PdfPage> pages = Boxes(pdf);
  ASSERT_EQ(pages.size(), 2u);
  std::string second;
  for (const Word& w : pages[1].words) second += w.text;
  // Each unit opens a line: three columns, which pdftotext reads from the left.
  EXPECT_EQ(second, "本文０５本文０４本文０３");
}

}  // namespace
}  // namespace rovak
