/*
 * Converts Shift-JIS text into the two-byte codes of a document body, one 1024-byte unit at a
 * time, and checks the codes, line counts and page count. Conversion loads a text into a Run, and
 * its Units method calls ConvertUnit until it reports the end, checking each record's layout on
 * the way. WorkedExamples compares against codes written out by hand. The random test instead
 * decodes the joined units back to the text and checks that the stream does not depend on where
 * units end.
 */
#include "convert/converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "docdisk/codes.h"
#include "screens/run_state.h"
#include "support/scripted_console.h"

namespace rovak {
namespace {

using Codes = std::vector<uint16_t>;

constexpr uint16_t LS = LineStartCode, LE = LineEndCode, HB = HalfBlankCode;
constexpr uint16_t kA = 0x2422;  // "あ", Shift-JIS 0x82A0
const std::string kAsjis = "\x82\xA0";

// Half-width characters are codes too: a row that marks the kind in the high byte, the character
// itself in the low one.
uint16_t Ascii(char c) { return static_cast<uint16_t>(kHalfAsciiRow << 8 | static_cast<uint8_t>(c)); }

std::string Rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Codes Times(const Codes& c, int n) {
  Codes out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), c.begin(), c.end());
  return out;
}

Codes Cat(std::initializer_list<Codes> parts) {
  Codes out;
  for (const Codes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Unit {
  int ended;
  int linesInUnit;
  Codes codes;
};

// A run with a text loaded and the format's J and G, converted unit by unit.
class Conversion {
 public:
  Conversion(const std::string& text, int charsPerLine = 40, int linesPerPage = 30) : run_(console_, clock_) {
    run_.textBuffer.reset(new uint8_t[kTextBufferSize]);
    // Filling with 0xAA makes reading past the end mark visible, since that byte converts as
    // half-width katakana. The text must leave room in the buffer for the mark.
    std::memset(run_.TextBuffer(), 0xAA, kTextBufferSize);
    std::memcpy(run_.TextBuffer(), text.data(), text.size());
    run_.TextBuffer()[text.size()] = EndOfTextMark;
    run_.formatSettings.charsPerLine = static_cast<int16_t>(charsPerLine);
    run_.formatSettings.linesPerPage = static_cast<int16_t>(linesPerPage);
  }

  // Every unit up to the one that returns 1, each checked for its record layout.
  std::vector<Unit> Units() {
    std::vector<Unit> units;
    StartConversion(run_.conversion);
    const auto& block = run_.disk.drive.workBlock;
    for (int ended = 0; !ended;) {
      // The block is refilled before each call, so bytes that still hold 0xEE afterwards are ones
      // ConvertUnit left alone.
      run_.disk.drive.workBlock.fill(0xEE);
      ended = ConvertUnit(run_.conversion, run_.TextBuffer(), run_.formatSettings, run_.disk.drive.workBlock.data());
      int length = block[3] | block[4] << 8;
      EXPECT_EQ(length % 2, 0);
      // 1024 bytes less the 6 of the header leave 1018, or 509 codes.
      EXPECT_LE(length, 1018);
      Unit u{ended, run_.conversion.linesInUnit, {}};
      for (int i = 6; i < 6 + length; i += 2)
        u.codes.push_back(static_cast<uint16_t>(LeadToRow(block[i]) << 8 | block[i + 1]));
      for (int i = 6 + length; i < 1024; ++i) EXPECT_EQ(block[i], 0x20) << "padding at " << i;
      EXPECT_EQ(block[0], 0xEE);  // bytes 0-2 and 5 belong to the body writer
      EXPECT_EQ(block[5], 0xEE);
      units.push_back(std::move(u));
      // Stops a conversion that never reports its end, which would otherwise loop forever.
      if (units.size() > 200) {
        ADD_FAILURE() << "no end";
        break;
      }
    }
    return units;
  }

  Run& run() { return run_; }

 private:
  // Members are built in the order declared, so the console and the clock must stand before run_,
  // which is constructed from them.
  test::ScriptedConsole console_;
  FixedClock clock_ = ClockAt(2024, 1, 1);
  Run run_;
};

struct Case {
  const char* name;
  std::string text;
  int charsPerLine;
  int linesPerPage;
  std::vector<Codes> units;        // the codes of each unit
  std::vector<int> linesInUnit;    // linesInUnit after each unit
  int pageCount;
};

TEST(Converter, WorkedExamples) {
  // J counts full-width characters, so 40 gives 80 half-width columns. A line wraps as soon as it
  // is full: after 40 full-width characters a line feed ends a new, empty line. A half blank fills
  // an odd column before a full-width character or a line end. With 508 codes placed, a line end
  // takes the 509th place and its line start opens the next unit; on an odd line the half blank
  // takes that place and both move on.
  const Case cases[] = {
      {"empty text", "", 40, 30, {{LS}}, {1}, 1},
      {"a and a line feed", "a\n", 40, 30, {{LS, Ascii('a'), HB, LE, LS}}, {2}, 1},
      {"ab and a line feed", "ab\n", 40, 30, {{LS, Ascii('a'), Ascii('b'), LE, LS}}, {2}, 1},
      {"half-width before full-width", "a" + kAsjis, 40, 30, {{LS, Ascii('a'), HB, kA}}, {1}, 1},
      {"katakana, tab, space, control and high bytes", "\xB1\t \x01\x7F\x80\xA0\xFD\xFE", 40, 30,
       {{LS, 0x2A31, HB, HB, HB, HB, HB, HB, HB, HB}}, {1}, 1},
      {"40 full-width and a line feed at J=40", Rep(kAsjis, 40) + "\n", 40, 30,
       {Cat({{LS}, Times({kA}, 40), {LS, LE, LS}})}, {3}, 1},
      {"81 half-width wrap after the 80th", Rep("x", 81), 40, 30,
       {Cat({{LS}, Times({Ascii('x')}, 80), {LS, Ascii('x')}})}, {2}, 1},
      {"full-width at the last column", Rep("x", 79) + kAsjis, 40, 30,
       {Cat({{LS}, Times({Ascii('x')}, 79), {HB, LS, kA}})}, {2}, 1},
      {"line end takes the last place", Rep(kAsjis, 507) + "\nb", 1000, 30,
       {Cat({{LS}, Times({kA}, 507), {LE}}), {LS, Ascii('b')}}, {1, 1}, 1},
      {"line feed with one place left and an odd line", Rep("a", 507) + "\nb", 1000, 30,
       {Cat({{LS}, Times({Ascii('a')}, 507), {HB}}), {LE, LS, Ascii('b')}}, {1, 1}, 1},
      {"wrap with the unit full", Rep("a", 508) + "b", 254, 30,
       {Cat({{LS}, Times({Ascii('a')}, 508)}), {LS, Ascii('b')}}, {1, 1}, 1},
      {"codes fill a unit exactly", Rep("a", 508), 1000, 30, {Cat({{LS}, Times({Ascii('a')}, 508)}), {}}, {1, 0}, 1},
      {"29 lines at G=30", Rep("ab\n", 29), 40, 30, {Cat({{LS}, Times({Ascii('a'), Ascii('b'), LE, LS}, 29)})}, {30}, 2},
      {"28 lines at G=30", Rep("ab\n", 28), 40, 30, {Cat({{LS}, Times({Ascii('a'), Ascii('b'), LE, LS}, 28)})}, {29}, 1},
      {"0x84BC is taken as it stands", "\x84\xBC", 40, 30, {{LS, LE}}, {1}, 1},
      {"user-defined character", "\xF0\x40\xFC\xFC", 40, 30, {{LS, SubstituteCode, SubstituteCode}}, {1}, 1},
      {"invalid trail byte takes the byte after the lead", "\x88\x0A" "b", 40, 30,
       {{LS, SubstituteCode, Ascii('b')}}, {1}, 1},
      {"lead byte before the end mark", "a\x88", 40, 30, {{LS, Ascii('a'), HB, SubstituteCode}}, {1}, 1},
      {"J of 0 wraps after every code", "ab\n", 0, 30, {{LS, Ascii('a'), LS, Ascii('b'), LS, LE, LS, LS}}, {5}, 1},
      {"J negative", "\x82\xA0", -5, 30, {{LS, kA, LS}}, {2}, 1},
      {"G of 0 counts a page a line", "\n\n", 40, 0, {{LS, LE, LS, LE, LS}}, {3}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion conv(c.text, c.charsPerLine, c.linesPerPage);
    std::vector<Unit> units = conv.Units();
    ASSERT_EQ(units.size(), c.units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i].codes, c.units[i]) << "unit " << i;
      EXPECT_EQ(units[i].linesInUnit, c.linesInUnit[i]) << "unit " << i;
      // A unit that is exactly full does not report the end, even with no text left. One more call
      // then gives a unit without codes, which does.
      EXPECT_EQ(units[i].ended, i + 1 == units.size() ? 1 : 0) << "unit " << i;
    }
    // The page count is 1 plus the line starts divided by G. At G = 30, 29 line feeds make 30
    // starts and two pages, while 28 make 29 starts and one page.
    EXPECT_EQ(conv.run().conversion.pageCount, c.pageCount);
    // The position must rest on the end mark even after a lead byte with no trail byte, where
    // taking the mark as the trail would run on into the filler.
    EXPECT_EQ(conv.run().TextBuffer()[conv.run().conversion.textPosition], EndOfTextMark);
  }
}

// Random Shift-JIS text of ASCII, half-width katakana, full-width characters
// and line feeds; no byte the converter turns into a blank.
std::string RandomText(std::mt19937& rng, size_t bytes) {
  std::string t;
  std::uniform_int_distribution<int> kind(0, 9), ascii(0x21, 0x7E), kana(0xA1, 0xDF), trail(0x40, 0xFC);
  // 0x84 is not among the leads because 0x84BC converts to the line end code, which Decode would
  // turn into a line feed. Leads from 0xF0 up are absent too, as user-defined characters come out
  // as substitutes.
  const uint8_t leads[] = {0x81, 0x82, 0x83, 0x88, 0x8A, 0x93, 0x9F, 0xE0, 0xE5, 0xEA};
  std::uniform_int_distribution<int> lead(0, sizeof leads - 1);
  // The text can end up one byte longer than asked for, when a two-byte character comes last.
  while (t.size() < bytes) {
    int k = kind(rng);
    if (k < 3) {
      t += static_cast<char>(ascii(rng));
    } else if (k < 5) {
      t += static_cast<char>(kana(rng));
    } else if (k < 9) {
      int tr = trail(rng);
      if (tr == 0x7F) tr = 0x80;
      t += static_cast<char>(leads[lead(rng)]);
      t += static_cast<char>(tr);
    } else {
      t += '\n';
    }
  }
  return t;
}

Codes Stream(const std::vector<Unit>& units) {
  Codes all;
  for (const Unit& u : units) all.insert(all.end(), u.codes.begin(), u.codes.end());
  return all;
}

// The text back from the codes, blanks dropped; checks that every full-width
// character starts after an even number of half-width columns.
std::string Decode(const Codes& codes) {
  std::string out;
  int used = 0;
  for (uint16_t c : codes) {
    uint8_t row = c >> 8, cell = c & 0xFF;
    // A line start adds nothing to the text, since wraps make them as well as line feeds; the line
    // feed comes back from the line end code. So LS, a, HB, LE, LS decodes to "a\n" with two
    // columns used at the line end.
    if (c == LS) {
      used = 0;
    } else if (c == LE) {
      EXPECT_EQ(used % 2, 0) << "a line ended by a line feed holds an even number of columns";
      out += '\n';
    } else if (c == HB) {
      ++used;
    } else if (row == kHalfAsciiRow) {
      out += static_cast<char>(cell);
      ++used;
    } else if (row == kHalfKatakanaRow) {
      out += static_cast<char>(cell + 0x80);
      ++used;
    } else {
      EXPECT_EQ(used % 2, 0) << "full-width character on an even column";
      uint16_t s = JisToSjis(c);
      out += static_cast<char>(s >> 8);
      out += static_cast<char>(s & 0xFF);
      used += 2;
    }
  }
  return out;
}

TEST(Converter, RandomTextsKeepTheirStreamWhereverUnitsEnd) {
  // The fixed seed repeats the same texts from run to run, so a failing round can be reproduced.
  std::mt19937 rng(20240101);
  int carriedLineEnds = 0, carriedLineStarts = 0;  // the two carries of a line feed, seen at unit ends
  for (int round = 0; round < 40; ++round) {
    std::string text = RandomText(rng, std::uniform_int_distribution<size_t>(1, 6000)(rng));
    int j = std::uniform_int_distribution<int>(1, 60)(rng);
    int g = std::uniform_int_distribution<int>(1, 50)(rng);
    SCOPED_TRACE("round " + std::to_string(round) + " J " + std::to_string(j));
    Conversion conv(text, j, g);
    std::vector<Unit> units = conv.Units();
    Codes stream = Stream(units);
    int lineStarts = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      if (i + 1 < units.size()) {
        EXPECT_EQ(units[i].codes.size(), 509u) << "unit " << i;
        // The size is tested first because the last unit may hold no codes at all.
        carriedLineEnds += units[i + 1].codes.size() >= 2 && units[i + 1].codes[0] == LE;
        carriedLineStarts += units[i].codes.back() == LE;
      }
      int starts = 0;
      for (uint16_t c : units[i].codes) starts += c == LS;
      // A unit that opens with a carried line end counts its line start there.
      EXPECT_EQ(units[i].linesInUnit, starts) << "unit " << i;
      lineStarts += starts;
    }
    // Pages are counted over the whole text, while linesInUnit starts again with each unit.
    EXPECT_EQ(conv.run().conversion.pageCount, 1 + lineStarts / g);
    EXPECT_EQ(Decode(stream), text);

    // The same text behind a prefix of whole lines meets other unit
    // boundaries; after the prefix the stream is the same.
    for (int twos : {1, 2, 3, 50, 125, 253, 254}) {
      for (int threes : {0, 1}) {
        std::string prefix = Rep("\n", twos) + Rep(kAsjis + "\n", threes);
        // The prefix is converted alone to learn its length, less its opening line start. A line
        // feed adds two codes, and a full-width character with one adds three, or four at J = 1
        // where it wraps. 254 line feeds thus shift by 508, and the text begins exactly at a new
        // unit.
        size_t shift = Stream(Conversion(prefix, j, g).Units()).size() - 1;
        Codes s = Stream(Conversion(prefix + text, j, g).Units());
        // Equal sizes must be certain before std::equal, which does not check the end of the
        // second range.
        ASSERT_EQ(s.size(), stream.size() + shift) << "shift " << shift;
        // The prefix's last line start serves as the text's first, so both comparisons begin one
        // code later.
        EXPECT_TRUE(std::equal(stream.begin() + 1, stream.end(), s.begin() + 1 + shift)) << "shift " << shift;
      }
    }
  }
  // Without these two checks the test could pass on texts that never split a line feed across
  // units.
  EXPECT_GT(carriedLineEnds, 0);
  EXPECT_GT(carriedLineStarts, 0);
}

}  // namespace
}  // namespace rovak
