#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/utf16.h"

namespace rovak {
namespace {

std::string Cp932(std::string_view utf8) {
  Cp932Text t = TextToCp932(utf8, TextEncoding::Utf8);
  EXPECT_TRUE(t.lost.empty()) << utf8;
  return t.bytes;
}

TEST(TextEncodingTest, ParsesTheOptionValues) {
  EXPECT_EQ(ParseTextEncoding("auto"), TextEncoding::Auto);
  EXPECT_EQ(ParseTextEncoding("UTF-8"), TextEncoding::Utf8);
  EXPECT_EQ(ParseTextEncoding("utf8"), TextEncoding::Utf8);
  EXPECT_EQ(ParseTextEncoding("sjis"), TextEncoding::Sjis);
  EXPECT_EQ(ParseTextEncoding("CP932"), TextEncoding::Sjis);
  EXPECT_EQ(ParseTextEncoding("EUC-JP"), TextEncoding::EucJp);
  EXPECT_EQ(ParseTextEncoding("iso-2022-jp"), TextEncoding::Iso2022Jp);
  EXPECT_EQ(ParseTextEncoding("utf-16le"), TextEncoding::Utf16Le);
  EXPECT_EQ(ParseTextEncoding("UTF-16BE"), TextEncoding::Utf16Be);
  EXPECT_EQ(ParseTextEncoding("latin1"), std::nullopt);
  EXPECT_EQ(ParseTextEncoding(""), std::nullopt);
}

TEST(TextEncodingTest, DetectsTheForm) {
  struct Case {
    const char* name;
    std::string bytes;
    TextForm form;
  } cases[] = {
      {"empty", "", TextForm::Sjis},
      {"ASCII", "memo 123\r\n", TextForm::Sjis},
      {"UTF-8 Japanese", "今日は\n", TextForm::Utf8},
      {"UTF-8 mark", "\xEF\xBB\xBFmemo", TextForm::Utf8},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", TextForm::Utf8},
      {"UTF-16 LE mark", "\xFF\xFEm\0", TextForm::Utf16Le},
      {"UTF-16 BE mark", std::string("\xFE\xFF\0m", 4), TextForm::Utf16Be},
      {"UTF-8 emoji only", "\xF0\x9F\x98\x80", TextForm::Utf8},
      // Two-byte sequences that do not read as code page 932: the lead 0x97 has no trail.
      {"UTF-8 times sign at the end", "2\xC3\x97", TextForm::Utf8},
      {"UTF-8 Cyrillic", "Привет", TextForm::Utf8},
      // "ﾂｱ" is the bytes of "±", "ﾏｲ" of "ϲ": half-width katakana stay katakana.
      {"katakana pair like plus-minus", "\xC2\xB1", TextForm::Sjis},
      {"katakana pairs like Latin", "\xCF\xB2 \xC3\xB7", TextForm::Sjis},
      // "ﾂ、" reads as U+0081, a C1 control no text has.
      {"katakana before a double-byte character", "\xC2\x81\x41", TextForm::Sjis},
      {"malformed UTF-8", "\xE3\x81", TextForm::Sjis},
      {"overlong UTF-8", "\xC0\xAF", TextForm::Sjis},
      {"UTF-8 surrogate", "\xED\xA0\x80", TextForm::Sjis},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectTextForm(c.bytes, TextEncoding::Auto), c.form) << c.name;
}

TEST(TextEncodingTest, TheChoiceOverridesDetection) {
  EXPECT_EQ(DetectTextForm("\xC2\xB1", TextEncoding::Utf8), TextForm::Utf8);
  EXPECT_EQ(DetectTextForm("memo", TextEncoding::Utf8), TextForm::Utf8);
  EXPECT_EQ(DetectTextForm("\xFF\xFEm\0", TextEncoding::Utf8), TextForm::Utf16Le);
  EXPECT_EQ(DetectTextForm("今日は", TextEncoding::Sjis), TextForm::Sjis);
  EXPECT_EQ(DetectTextForm("\xEF\xBB\xBFmemo", TextEncoding::Sjis), TextForm::Sjis);
}

// Shift-JIS texts of every kind of character, as people wrote them.
TEST(TextEncodingTest, RealShiftJisTextsStayShiftJis) {
  const char* texts[] = {
      "今日は良い天気です。明日も晴れるでしょう。\r\n",
      "あ", "ア", "亜", "。", "ー",
      "コンピュータ・プログラムの説明書\r\n第１章　はじめに\r\n",
      "ﾃｷｽﾄ ﾌｧｲﾙ ｦ ﾖﾐｺﾑ\r\n", "ﾃｷｽﾄ", "ｱｲｳｴｵ", "ﾃｷ", "ﾏｲ", "ﾂｱ", "ﾒｰﾙ", "ﾃﾞｰﾀ", "ｶﾞｷﾞｸﾞ",
      "ﾒﾓ: ﾃｽﾄ 123 ｱﾘ", "ﾃｽﾄ用ﾌｧｲﾙ",
      "※→←↑↓○●◎□■△▲▽▼◇◆★☆〒〓♪†‡¶",
      "±×÷°′″℃￥＄￠￡％＃＆＊＠§",
      "αβγδ ΑΒΓΔ абвг АБВГ", "─│┌┐┘└├┬┤┴┼━┃",
      "①②③④⑤⑥⑦⑧⑨⑩ⅠⅡⅢ㍉㌔㌢㍍㌘㌧㌃㌶㍑㍗㌍㌦㌣㌫㍊㌻㎜㎝㎞㎎㎏㏄㎡㍻〝〟№㏍℡㊤㊥㊦㊧㊨㈱㈲㈹㍾㍽㍼",
      "ⅰⅱⅲⅳⅴ￢￤＇＂纊褜鍈銈蓜俉炻昱棈鋹曻彅丨仡仼伀伃伹佖侒侊侚侔俍偀倢俿倞偆偰偂傔僴僘兊",
      "髙橋さんと﨑山さん、德川と栁生", "鰯鰹鱒鱈鰻鱚鰆鰤", "弌丐丕个丱丶丼丿乂乖乘亂亅豫亊舒弍于亞亟亠亢",
      "Windows 95 と PC-9801 の違い", "price: 100円 (税込)", "ＡＢＣ１２３ａｂｃ",
      "item 1\tﾘﾝｺﾞ\t\\100\r\n", "\x1A",
  };
  for (const char* text : texts) {
    const std::string sjis = Cp932(text);
    EXPECT_EQ(DetectTextForm(sjis, TextEncoding::Auto), TextForm::Sjis) << text;
    const Cp932Text loaded = TextToCp932(sjis, TextEncoding::Auto);
    EXPECT_EQ(loaded.bytes, sjis) << text;
    EXPECT_TRUE(loaded.lost.empty());
  }
}

// Short texts are where a Shift-JIS text can look like UTF-8: every half-width
// katakana pair and triple, alone and after ASCII.
TEST(TextEncodingTest, EveryShortHalfWidthKatakanaTextStaysShiftJis) {
  for (int a = 0xA1; a <= 0xDF; ++a)
    for (int b = 0xA1; b <= 0xDF; ++b) {
      const std::string pair = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(DetectTextForm(pair, TextEncoding::Auto), TextForm::Sjis) << std::hex << a << ' ' << b;
      ASSERT_EQ(DetectTextForm("no. " + pair + "\r\n", TextEncoding::Auto), TextForm::Sjis);
      for (int c = 0xA1; c <= 0xDF; ++c)
        ASSERT_EQ(DetectTextForm(pair + static_cast<char>(c), TextEncoding::Auto), TextForm::Sjis)
            << std::hex << a << ' ' << b << ' ' << c;
    }
}

TEST(TextEncodingTest, UnicodeTakesTheCodePagesCharacters) {
  // Kana, kanji, half-width katakana, NEC and IBM rows, user-defined, controls.
  const std::string utf8 = "あ漢ｱ①髙\t\r\n";
  const std::string sjis = "\x82\xA0\x8A\xBF\xB1\x87\x40\xEE\xE0\t\r\n";
  EXPECT_EQ(TextToCp932(utf8, TextEncoding::Auto).bytes, sjis);
  // The JIS forms and the code page's forms of the same characters meet.
  struct Case {
    const char* utf8;
    const char* sjis;
  } cases[] = {
      {"〜", "\x81\x60"}, {"～", "\x81\x60"}, {"−", "\x81\x7C"}, {"－", "\x81\x7C"}, {"‖", "\x81\x61"},
      {"∥", "\x81\x61"},  {"—", "\x81\x5C"},  {"―", "\x81\x5C"},  {"¢", "\x81\x91"}, {"£", "\x81\x92"},
      {"¬", "\x81\xCA"},  {"¦", "\xEE\xFA"},  {"¥", "\x5C"},      {"‾", "\x7E"},     {"￥", "\x81\x8F"},
      {"\\", "\x5C"},     {"~", "\x7E"},      {"〓", "\x81\xAC"},
  };
  for (const Case& c : cases) {
    const Cp932Text t = TextToCp932(c.utf8, TextEncoding::Utf8);
    EXPECT_EQ(t.bytes, c.sjis) << c.utf8;
    EXPECT_TRUE(t.lost.empty()) << c.utf8;
  }
}

TEST(TextEncodingTest, EveryFormGivesTheSameText) {
  const std::string sjis = Cp932("メモ〜①\r\n髙ｱ\n");
  const std::u16string text = u"メモ〜①\r\n髙ｱ\n";
  const std::string forms[] = {"メモ〜①\r\n髙ｱ\n", "\xEF\xBB\xBF" "メモ〜①\r\n髙ｱ\n", test::Utf16(text, false),
                               test::Utf16(text, true), sjis};
  for (const std::string& form : forms)
    EXPECT_EQ(TextToCp932(form, TextEncoding::Auto).bytes, sjis);
}

TEST(TextEncodingTest, CharactersWithoutAFormBecomeCountedSubstitutes) {
  // é and the emoji have no form, nor the C1 control; a 〓 of the text is no substitute.
  const Cp932Text t = TextToCp932("caf\xC3\xA9 〓\n\xF0\x9F\x98\x80!\xC2\x85", TextEncoding::Utf8);
  EXPECT_EQ(t.bytes, "caf\x81\xAC \x81\xAC\n\x81\xAC!\x81\xAC");
  ASSERT_EQ(t.lost.size(), 3u);
  const LostCharacter want[] = {{.at = 3, .line = 1, .character = 0xE9},
                                {.at = 9, .line = 2, .character = 0x1F600},
                                {.at = 12, .line = 2, .character = 0x85}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.lost[i].at, want[i].at) << i;
    EXPECT_EQ(t.lost[i].line, want[i].line) << i;
    EXPECT_EQ(t.lost[i].character, want[i].character) << i;
    EXPECT_EQ(t.lost[i].byte, -1) << i;
  }

  // Malformed input: a stray byte, a lone surrogate, an odd last byte, a
  // 0xFF in UTF-8; each one unreadable character, named by its byte.
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    std::string sjis;
    int byte;
  } cases[] = {
      {"a\xE3" "b", TextEncoding::Utf8, "a\x81\xAC" "b", 0xE3},
      {"a\xFF" "b", TextEncoding::Utf8, "a\x81\xAC" "b", 0xFF},
      {std::string("\xFF\xFE" "a\0\0\xD8" "b\0", 8), TextEncoding::Auto, "a\x81\xAC" "b", 0xD8},
      {std::string("\xFE\xFF\0a\0", 5), TextEncoding::Auto, "a\x81\xAC", 0},
      {"\xA4\xA2\xFF", TextEncoding::EucJp, "\x82\xA0\x81\xAC", 0xFF},
  };
  for (const Case& c : cases) {
    const Cp932Text u = TextToCp932(c.bytes, c.encoding);
    EXPECT_EQ(u.bytes, c.sjis) << c.sjis;
    ASSERT_EQ(u.lost.size(), 1u) << c.sjis;
    EXPECT_EQ(u.lost[0].byte, c.byte) << c.sjis;
  }
  // A surrogate pair is one character, one substitute.
  const Cp932Text pair = TextToCp932(test::Utf16(u"\U0001F600x", true), TextEncoding::Auto);
  EXPECT_EQ(pair.bytes, "\x81\xAC" "x");
}

TEST(TextEncodingTest, TheCodeThePageHasTwiceIsTheOneTheDiskHolds) {
  // 髙 ⅰ ￤ from Unicode, and as IBM-extension codes in a Shift-JIS text, take
  // the NEC-selected codes; ¬ and ∵ their row-2 codes; Ⅰ row 13's.
  const std::string placed = "\xEE\xE0\xEE\xEF\xEE\xFA\x81\xCA\x81\xE6\x87\x54";
  EXPECT_EQ(TextToCp932("髙ⅰ￤¬∵Ⅰ", TextEncoding::Utf8).bytes, placed);
  const Cp932Text sjis = TextToCp932("\xFB\xFC\xFA\x40\xFA\x55\xFA\x54\xFA\x5B\xFA\x4A", TextEncoding::Sjis);
  EXPECT_EQ(sjis.bytes, placed);
  EXPECT_TRUE(sjis.lost.empty());
  EXPECT_TRUE(SjisNeedsPlacing("\xFB\xFC"));
  EXPECT_FALSE(SjisNeedsPlacing("\xEE\xE0\x82\xA0 abc"));

  // The user-defined area has no twin: it stays, counted by its code.
  const Cp932Text user = TextToCp932("a\n\xF0\x40", TextEncoding::Sjis);
  EXPECT_EQ(user.bytes, "a\n\xF0\x40");
  ASSERT_EQ(user.lost.size(), 1u);
  EXPECT_EQ(user.lost[0].code, 0xF040);
  EXPECT_EQ(user.lost[0].line, 2u);
  const Cp932Text privateUse = TextToCp932("\xEE\x80\x80", TextEncoding::Utf8);  // U+E000
  ASSERT_EQ(privateUse.lost.size(), 1u);
  EXPECT_EQ(privateUse.lost[0].code, 0xF040);
  // A lead byte without its trail byte is a byte that reads as nothing.
  const Cp932Text cut = TextToCp932("\x82\x0A", TextEncoding::Sjis);
  ASSERT_EQ(cut.lost.size(), 1u);
  EXPECT_EQ(cut.lost[0].byte, 0x82);
}

TEST(TextEncodingTest, EucJpIso2022JpAndUtf16WithoutAMark) {
  const std::string sjis = Cp932("日本語のテキスト、ｶﾅ①髙\n");
  const std::string euc = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8\xA1\xA2\x8E\xB6\x8E\xC5"
                          "\xAD\xA1\x8F\xF4\xFB\n";
  const std::string jis = "\x1B$BF|K\\8l$N%F%-%9%H!\"\x1B(I6E\x1B$B-!\x1B$(Dt{\x1B(B\n";
  const std::u16string text = u"日本語のテキスト、ｶﾅ①髙\n";
  struct Case {
    const char* name;
    std::string bytes;
    TextForm form;
  } cases[] = {
      {"EUC-JP", euc, TextForm::EucJp},
      {"ISO-2022-JP", jis, TextForm::Iso2022Jp},
      {"UTF-16LE", test::Utf16(text, false).substr(2), TextForm::Utf16Le},
      {"UTF-16BE", test::Utf16(text, true).substr(2), TextForm::Utf16Be},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectTextForm(c.bytes, TextEncoding::Auto), c.form) << c.name;
    const Cp932Text t = TextToCp932(c.bytes, TextEncoding::Auto);
    EXPECT_EQ(t.bytes, sjis) << c.name;
    EXPECT_TRUE(t.lost.empty()) << c.name;
  }
  // What reads both ways stays Shift-JIS: half-width katakana pairs alone,
  // 7-bit text with no escape to a double-byte set, ASCII with no NUL.
  for (const char* both : {"\xB1\xB2\xB3\xB4", "memo \x1B(B", "ab"})
    EXPECT_EQ(DetectTextForm(both, TextEncoding::Auto), TextForm::Sjis) << both;
  // A JIS X 0212 character without a form in the code page is counted.
  const Cp932Text hojo = TextToCp932("\x8F\xB0\xA1", TextEncoding::EucJp);  // 丂
  EXPECT_EQ(hojo.bytes, "\x81\xAC");
  ASSERT_EQ(hojo.lost.size(), 1u);
  EXPECT_EQ(hojo.lost[0].character, 0x4E02);
}

TEST(TextEncodingTest, ALongTextConvertsWhole) {
  std::string utf8, sjis;
  for (int i = 0; i < 20000; ++i) utf8 += i % 100 == 99 ? "😀\n" : "漢";
  const Cp932Text t = TextToCp932(utf8, TextEncoding::Auto);
  EXPECT_EQ(t.bytes.size(), 19800u * 2 + 200 * 3);
  EXPECT_EQ(t.lost.size(), 200u);
  EXPECT_EQ(t.lost.back().at, t.bytes.size() - 3);
  EXPECT_EQ(t.lost.back().line, 200u);
}

TEST(TextEncodingTest, FileNamesConvertCharacterByCharacter) {
  EXPECT_EQ(FileNameToSjis("memo.txt"), "memo.txt");
  EXPECT_EQ(FileNameToSjis("docs/メモ.txt"), "docs/\x83\x81\x83\x82.txt");
  EXPECT_EQ(FileNameToSjis("caf\xC3\xA9_メモ.txt"), "caf\x81\xAC_\x83\x81\x83\x82.txt");
  EXPECT_EQ(FileNameToSjis("😀😀.txt"), "\x81\xAC\x81\xAC.txt");
  // A name that is not UTF-8, such as one written in Shift-JIS, keeps its bytes.
  EXPECT_EQ(FileNameToSjis("\x83\x81\x83\x82.txt"), "\x83\x81\x83\x82.txt");
  EXPECT_EQ(FileNameToSjis("\xB1\xB2.txt"), "\xB1\xB2.txt");
  EXPECT_EQ(FileNameToSjis(""), "");
}

}  // namespace
}  // namespace rovak
