#include "base/terminal_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include "base/charset.h"
#include "base/sjis.h"

namespace rovak {
namespace {

TEST(TerminalCharset, NamesAsUsersAndLocalesSpellThem) {
  struct Case {
    const char* name;
    std::optional<TerminalCharset> charset;
  };
  for (const Case& c : {Case{"utf-8", TerminalCharset::Utf8}, {"UTF8", TerminalCharset::Utf8},
                        {"euc-jp", TerminalCharset::EucJp}, {"EUC-JP", TerminalCharset::EucJp},
                        {"eucJP", TerminalCharset::EucJp}, {"sjis", TerminalCharset::Sjis},
                        {"SHIFT_JIS", TerminalCharset::Sjis}, {"CP932", TerminalCharset::Sjis},
                        {"ANSI_X3.4-1968", std::nullopt}, {"", std::nullopt}, {"latin1", std::nullopt}})
    EXPECT_EQ(ParseTerminalCharset(c.name), c.charset) << c.name;
}

TEST(TerminalCharset, TheOptionWinsOverTheEnvironment) {
  ::setenv("ROVAK_CHARSET", "euc-jp", 1);
  EXPECT_EQ(ChooseTerminalCharset(std::string("sjis")), TerminalCharset::Sjis);
  EXPECT_EQ(ChooseTerminalCharset(std::nullopt), TerminalCharset::EucJp);
  ::setenv("ROVAK_CHARSET", "klingon", 1);
  EXPECT_THROW(ChooseTerminalCharset(std::nullopt), std::invalid_argument);
  EXPECT_THROW(ChooseTerminalCharset(std::string("ebcdic")), std::invalid_argument);
  ::unsetenv("ROVAK_CHARSET");
  EXPECT_EQ(ChooseTerminalCharset(std::nullopt), TerminalCharset::Utf8);  // the tests run in the C locale
}

// Every JIS X 0208 character, NEC's row 13 among them, comes out as the
// system's converter gives it in EUC-JP. The IBM and user-defined rows, which
// it puts in a plane few terminals show, are question marks.
TEST(TerminalCharset, EucJpAsTheSystemsConverterHasIt) {
  iconv_t cd = iconv_open("EUC-JP-MS", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no EUC-JP-MS converter";
  int compared = 0;
  for (int lead = 0x81; lead <= 0xEC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string c = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::string ours = SjisCharForTerminal(c, TerminalCharset::EucJp);
      char in[2] = {c[0], c[1]}, out[8];
      char *src = in, *dst = out;
      size_t left = 2, room = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || dst - out != 2) continue;
      ASSERT_EQ(ours, std::string(out, 2)) << std::hex << lead << " " << trail;
      ++compared;
    }
  }
  iconv_close(cd);
  EXPECT_GT(compared, 6900);
  EXPECT_EQ(SjisForTerminal(Sjis("ABC ｶﾅ 文書"), TerminalCharset::EucJp), "ABC \x8E\xB6\x8E\xC5 \xCA\xB8\xBD\xF1");
}

TEST(TerminalCharset, WhatHasNoCharacterThereIsAQuestionMark) {
  // A user-defined character, an IBM extension, a byte that is no character.
  EXPECT_EQ(SjisForTerminal("\xF0\x40" "a\xFA\x40\xED\x40\xFD", TerminalCharset::EucJp), "??a?????");
  EXPECT_EQ(SjisForTerminal("\xFD", TerminalCharset::Utf8), "?");
  EXPECT_EQ(SjisForTerminal("\xFD", TerminalCharset::Sjis), "\xFD");
}

}  // namespace
}  // namespace rovak
