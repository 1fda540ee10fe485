/*
 * Runs the document list's number prompt on scripted keys and checks the index number it returns,
 * the screen, the bells and the drive position it leaves; the parsing of full-width digits is
 * tested first, on its own. FillList writes the document list straight into the run, so no disk
 * image is set up, and it has to come before PickDocumentNumber. Keys go from the Bench's console
 * into the prompt, and results are read back from the run and the console's screen. Ends turns the
 * exception behind ESC into a status to compare.
 */
#include "screens/selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "driver/program.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "screens/editors.h"
#include "screens/key_trace.h"

namespace rovak {
namespace {

constexpr char CR = 0x0D, ESC = 0x1B, UP = 0x0B, DOWN = 0x0A;

// The console and clock are declared before the run because the run is built from them and members
// are initialised in declaration order. A script must hold each key the prompt will ask for:
// KeyTrace throws when it runs dry.
struct Bench {
  explicit Bench(std::string keys = {}, FixedClock c = ClockAt(2000, 1, 9, 23, 5))
      : console(std::move(keys)), clock(c) {
    run.textBuffer.reset(new uint8_t[kTextBufferSize]);
  }
  test::KeyTrace console;
  FixedClock clock;
  Run run{console, clock};
  const test::Screen& screen() const { return console.screen(); }
};

// Catches only ProgramEnd, so running out of scripted keys still fails the test. A result of -1
// means the step returned normally.
int Ends(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return -1;
}

std::string Title(Bench& b) { return std::string(b.run.formatSettings.title); }

// The length counts bytes, two to a digit: 4 bytes of １２３ give 12, and so do 5, the odd byte being
// ignored. Reading stops at the first character that is no digit, so a leading wide space gives 0.
TEST(ParseWideDigits, FullWidthDigitsReadAsANumber) {
  struct Case {
    std::string text;
    int length;
    int value;
  } cases[] = {
      {Sjis("０４０"), 6, 40}, {Sjis("３５"), 4, 35}, {Sjis("５　"), 4, 5},   {Sjis("　５"), 4, 0},
      {Sjis("ＡＢ"), 4, 0},    {Sjis("１２３"), 4, 12}, {Sjis("１２３"), 5, 12}, {"", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseWideDigits(reinterpret_cast<const uint8_t*>(c.text.data()), c.length), c.value) << c.text;
}

// A document list of `count` rows as the index reading leaves it.
void FillList(Run& run, int count, int16_t freeSlot = 1) {
  DocumentList& l = run.disk.documentList;
  l.count = count;
  // Copies at most size - 1 bytes into a zeroed field, so the text always stays terminated.
  auto set = [](char* to, size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(from.size(), size - 1));
  };
  DocumentRow& zero = l.row[0];
  zero.slot = freeSlot;
  set(zero.documentId, sizeof zero.documentId, "0000000000");
  set(zero.title, sizeof zero.title, Sjis("【　新　規　文　書　】　　　　　　　　　"));
  set(zero.paperText, sizeof zero.paperText, Sjis("Ａ４縦"));
  set(zero.kindText, sizeof zero.kindText, Sjis("標準"));
  zero.head = 0;
  zero.sector = static_cast<uint8_t>(4 + freeSlot);
  for (int r = 1; r <= count; ++r) {
    DocumentRow& row = l.row[r];
    // Row numbers and slots differ by one: row 1 is slot 2, as slot 1 is the free one by default.
    row.slot = static_cast<int16_t>(r + 1);
    char id[16];
    std::snprintf(id, sizeof id, "ABCD0000%02d", (r + 1) % 100);
    set(row.documentId, sizeof row.documentId, id);
    set(row.title, sizeof row.title, Sjis("文書") + std::to_string(r));
    set(row.paperText, sizeof row.paperText, Sjis("Ｂ４横"));
    set(row.kindText, sizeof row.kindText, Sjis("自由"));
    row.kind = DocumentKind::Free;
    // Slots 1 to 22 lie on head 0 from sector 5, the later ones on head 1 from sector 1. Slot 22
    // gives sector 26, slot 23 head 1, sector 1.
    row.head = r + 1 <= 22 ? 0 : 1;
    row.sector = static_cast<uint8_t>(r + 1 <= 22 ? r + 1 + 4 : r + 1 - 22);
  }
}

// Widths count Shift-JIS bytes, and short titles are padded on the left: the title field covers
// columns 17 to 56.
std::string ListLine(int r, const char* id, const std::string& title, const char* paper, const char* kind) {
  char line[128];
  std::snprintf(line, sizeof line, "%2d: %10.10s  %40.40s  %6.6s  %4.4s", r, id, title.c_str(), Sjis(paper).c_str(),
                Sjis(kind).c_str());
  return line;
}

TEST(PickDocumentNumber, TheFirstPageAndItsPrompt) {
  Bench b({CR});
  FillList(b.run, 2, 3);
  EXPECT_EQ(PickDocumentNumber(b.run), 3);
  const test::Screen& s = b.console.seen.at(0);
  EXPECT_EQ(s.Row(2), ListLine(0, "0000000000", Sjis("【　新　規　文　書　】　　　　　　　　　"), "Ａ４縦", "標準"));
  EXPECT_EQ(s.Row(3), ListLine(1, "ABCD000002", Sjis("文書1"), "Ｂ４横", "自由"));
  EXPECT_EQ(s.Row(4), ListLine(2, "ABCD000003", Sjis("文書2"), "Ｂ４横", "自由"));
  for (int r = 5; r <= 21; ++r) EXPECT_EQ(s.Row(r), "") << r;
  EXPECT_EQ(s.Row(23), Sjis("番号で選択してください。( ↑↓:画面移動 ) ＞　"));
  EXPECT_EQ(b.console.at.at(0), std::make_pair(23, 61));
  EXPECT_FALSE(s.cursorHidden());
  EXPECT_EQ(b.run.newDocument, 1);
  EXPECT_EQ(b.run.disk.drive.head, 0);
  EXPECT_EQ(b.run.disk.drive.sector, 7);
  EXPECT_EQ(b.run.disk.drive.cylinder, 1);
}

// A page turn rings two bells, a refused one four. Page 0 holds rows 0 to 19, so 19 documents fit
// on it and the 20th opens page 1.
TEST(PickDocumentNumber, PagesOfTwentyRowsAndTheirBells) {
  struct Case {
    int count;
    std::string keys;
    int bells;
    int row2;  // the list row shown on screen row 2 at the end
  } cases[] = {
      {0, {DOWN, CR}, 4, 0},                      // no page 1
      {19, {DOWN, CR}, 4, 0},
      {20, {DOWN, CR}, 2, 20},                    // row 20 alone on page 1
      {20, {DOWN, DOWN, CR}, 2 + 4, 20},
      {20, {DOWN, UP, CR}, 2 + 2, 0},
      {20, {UP, CR}, 4, 0},
      {45, {DOWN, DOWN, DOWN, UP, CR}, 2 + 2 + 4 + 2, 20},
  };
  for (const Case& c : cases) {
    Bench b(c.keys);
    FillList(b.run, c.count);
    EXPECT_EQ(PickDocumentNumber(b.run), 1) << c.count;  // CR on the empty field: the new document
    EXPECT_EQ(b.run.newDocument, 1);
    EXPECT_EQ(b.screen().bells(), c.bells) << c.count << " " << c.keys.size();
    EXPECT_EQ(b.screen().Text(2, 1, 2), (c.row2 < 10 ? " " : "") + std::to_string(c.row2)) << c.count;
  }
  Bench last({DOWN, CR});
  FillList(last.run, 20);
  PickDocumentNumber(last.run);
  for (int r = 3; r <= 21; ++r) EXPECT_EQ(last.screen().Row(r), "") << r;
  EXPECT_EQ(last.screen().Row(2), ListLine(20, "ABCD000021", Sjis("文書20"), "Ｂ４横", "自由"));
}

// A typed row number r returns index r + 1. A number beyond the list rings twice and the field
// starts afresh: with 3 documents, 4 is refused and the 2 typed next returns 3.
TEST(PickDocumentNumber, NumbersTyped) {
  struct Case {
    int count;
    std::string keys;
    int16_t index;
    int16_t newDocument;
    int bells;
  } cases[] = {
      {3, "0\r", 1, 1, 0},     {3, "00\r", 1, 1, 0},     {3, "5\r\r", 1, 1, 2},  // beyond the list: two bells
      {3, "3\r", 4, 0, 0},     {3, "4\r2\r", 3, 0, 2},   {45, "45\r", 46, 0, 0},
      {20, {DOWN, '2', '0', CR}, 21, 0, 2},                                          // a row of page 1
      {20, {'2', '1', CR, '1', CR}, 2, 0, 2},
  };
  for (const Case& c : cases) {
    Bench b(c.keys);
    FillList(b.run, c.count);
    EXPECT_EQ(PickDocumentNumber(b.run), c.index) << c.keys;
    EXPECT_EQ(b.run.newDocument, c.newDocument) << c.keys;
    EXPECT_EQ(b.screen().bells(), c.bells) << c.keys;
  }
  Bench chosen("2\r");
  FillList(chosen.run, 30);
  PickDocumentNumber(chosen.run);
  EXPECT_STREQ(chosen.run.chosen.documentId, "ABCD000003");
  EXPECT_EQ(std::string(chosen.run.chosen.paperText), Sjis("Ｂ４横"));
  EXPECT_EQ(std::string(chosen.run.chosen.kindText), Sjis("自由"));
  EXPECT_EQ(chosen.run.chosen.kind, DocumentKind::Free);
  EXPECT_EQ(Title(chosen), Sjis("文書2"));
  EXPECT_EQ(chosen.run.disk.drive.sector, 7);
  // Row 22 is slot 23, the first one on head 1.
  Bench slot23("22\r");
  FillList(slot23.run, 30);
  EXPECT_EQ(PickDocumentNumber(slot23.run), 23);
  EXPECT_EQ(slot23.run.disk.drive.head, 1);
  EXPECT_EQ(slot23.run.disk.drive.sector, 1);
}

// Row 0 carries slot 0 when the index is full, and the prompt passes that on as its result instead
// of ending the program itself.
TEST(PickDocumentNumber, NoFreeSlotGivesZero) {
  Bench b("\r");
  FillList(b.run, 47, 0);
  EXPECT_EQ(PickDocumentNumber(b.run), 0);
}

TEST(PickDocumentNumber, EscapeEndsTheProgram) {
  Bench b({'1', ESC});
  FillList(b.run, 3);
  EXPECT_EQ(Ends([&] { PickDocumentNumber(b.run); }), kExitFailed);
  EXPECT_EQ(b.screen().Text(23, 62, 10), Sjis("終わります"));  // where the cursor stood, after the 1
  EXPECT_EQ(b.screen().Row(22), Sjis("中断しました。・・・・・"));
}

TEST(PickDocumentNumber, DiskTextCannotReachTheTerminalAsControls) {
  Bench b("\r");
  FillList(b.run, 1);
  // Seven bytes take in the terminator, so the old title's tail is cut off.
  std::memcpy(b.run.disk.documentList.row[1].title, "\x1b]0;x\x07", 7);
  PickDocumentNumber(b.run);
  EXPECT_EQ(b.console.output().find("\x1b]"), std::string::npos);
  EXPECT_EQ(b.screen().bells(), 0);
  // ESC and BEL each show as one question mark, so the text keeps its six cells and ends at column
  // 56.
  EXPECT_EQ(b.screen().Text(3, 51, 6), "?]0;x?");  // %40.40s: right-aligned
}

}  // namespace
}  // namespace rovak
