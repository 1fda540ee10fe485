#include "convert/text_reader.h"

#include <gtest/gtest.h>

#include "base/charset.h"
#include "convert/converter.h"
#include "docdisk/codes.h"
#include "docdisk/layout.h"

namespace rovak {
namespace {

// The codes the converter makes of `sjis`, unit after unit, as one stream.
std::vector<uint8_t> Converted(const std::string& sjis, int charsPerLine) {
  std::vector<uint8_t> text(sjis.begin(), sjis.end());
  text.push_back(EndOfTextMark);
  FormatSettings format;
  format.charsPerLine = static_cast<int16_t>(charsPerLine);
  format.linesPerPage = 30;
  ConversionState s;
  StartConversion(s);
  std::vector<uint8_t> codes, unit(lw::kUnitSize);
  for (bool ended = false; !ended;) {
    ended = ConvertUnit(s, text.data(), format, unit.data()) == 1;
    codes.insert(codes.end(), unit.begin() + lw::unit::kData, unit.begin() + lw::unit::kData + lw::unit::Length(unit.data()));
  }
  return codes;
}

TEST(CodesToText, UndoesTheConvertersLinesAndPadding) {
  struct Case {
    const char* text;
    int charsPerLine;
    const char* joined;   // what comes back
    const char* wrapped;  // with the wraps kept
  };
  const Case cases[] = {
      {"", 40, "", ""},
      {"\n\n", 40, "\n\n", "\n\n"},
      {"3月", 40, "3月", "3月"},
      {"3 月", 40, "3月", "3月"},  // the blank the padding hides
      {"3  月", 40, "3  月", "3  月"},
      {" 月", 40, " 月", " 月"},
      {"10月", 40, "10月", "10月"},
      {"ｱ月ｲｳ漢", 40, "ｱ月ｲｳ漢", "ｱ月ｲｳ漢"},
      {"a\n", 40, "a\n", "a\n"},
      {"a \n", 40, "a\n", "a\n"},  // likewise before a line end
      {"ab \n", 40, "ab \n", "ab \n"},
      {"a \nb ", 40, "a\nb ", "a\nb "},  // a blank that ends the text stays
      {"a\tb\x7f", 40, "a b ", "a b "},  // tabs and control bytes are blanks on the disk
      {"abcdef", 2, "abcdef", "abcd\nef"},
      {"abcd", 2, "abcd", "abcd"},  // a wrap that ends the text gives nothing
      {"abcd\n", 2, "abcd\n", "abcd\n\n"},
      {"abc月", 2, "abc月", "abc\n月"},  // padded to the line's end, then wrapped
      {"abc 月", 2, "abc月", "abc\n月"},
      {"abc \nx", 2, "abc \nx", "abc \n\nx"},  // a blank that took the line's last column
      {"あいう\nえ", 2, "あいう\nえ", "あい\nう\nえ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> codes = Converted(Sjis(c.text), c.charsPerLine);
    EXPECT_EQ(CodesToText(codes), Sjis(c.joined));
    EXPECT_EQ(CodesToText(codes, {.keepWraps = true}), Sjis(c.wrapped));
  }
}

TEST(CodesToText, APlaceThatHoldsNoCharacterIsTheSubstituteMark) {
  const std::vector<uint8_t> codes = {0x67, 0x74, 0x68, 'a', 0x20, 0x20, 0x7D, 0x21};
  EXPECT_EQ(CodesToText(codes), "a" + Sjis("〓〓"));
}

}  // namespace
}  // namespace rovak
