#include "rules/title.h"

#include <gtest/gtest.h>

#include "base/charset.h"

namespace rovak {
namespace {

TEST(ToFullWidth, EachKindOfByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"MEMO.TXT", Sjis("ＭＥＭＯ．ＴＸＴ")},
      {"az09AZ", Sjis("ａｚ０９ＡＺ")},
      {" !\"#$%&'()*+,-./", "\x81\x40\x81\x49\x81\x68\x81\x94\x81\x90\x81\x93\x81\x95\x81\x66\x81\x69\x81\x6A\x81\x96"
                            "\x81\x7B\x81\x43\x81\x7C\x81\x44\x81\x5E"},
      {":;<=>?@[\\]^_`{|}~", "\x81\x46\x81\x47\x81\x83\x81\x81\x81\x84\x81\x48\x81\x97\x81\x6D\x81\x8F\x81\x6E"
                             "\x81\x4F\x81\x51\x81\x65\x81\x6F\x81\x62\x81\x70\x81\x50"},
      {Sjis("日本ソ"), Sjis("日本ソ")},  // double-byte characters stay, a trail byte 0x5C included
      {Sjis("ﾒﾓﾃﾞｰﾀ｡"), Sjis("メモテ゛ータ。")},  // half-width katakana: one full-width character each
      {"\x01" "A\x7F" "\x80\xFD" "B", Sjis("ＡＢ")},  // control and stray bytes are dropped
      {"A\x82", Sjis("Ａ")},                          // a lead byte at the end
      {"\x82 A", Sjis("　Ａ")},                       // a lead byte without its trail byte
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    ToFullWidth(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
  std::string katakana;
  for (int b = 0xA1; b <= 0xDF; ++b) katakana += static_cast<char>(b);
  ToFullWidth(katakana);
  ASSERT_EQ(katakana.size(), 2u * 63);
  EXPECT_EQ(katakana.substr(0, 10), Sjis("。「」、・"));
  EXPECT_EQ(katakana.substr(katakana.size() - 6), Sjis("ン゛゜"));
}

TEST(TitleTimeStamp, DayHourPlusOneMinute) {
  struct Case {
    int day, hour, minute;
    const char* stamp;
  } cases[] = {{9, 23, 5, "092405"}, {31, 0, 0, "310100"}, {1, 12, 59, "011359"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TitleTimeStamp(ClockAt(2024, 3, c.day, c.hour, c.minute)), c.stamp);
  }
}

TEST(MakeNewDocumentTitle, FromTheBaseNameAndTheTimeStamp) {
  struct Case {
    std::string fileName;  // Shift-JIS
    std::string title;     // UTF-8
  } cases[] = {
      {"A:\\DIR\\MEMO.TXT", "変換ＭＥＭＯ．ＴＸＴ０９２４０５　　　　"},
      {"lwtmp.txt", "変換ｌｗｔｍｐ．ｔｘｔ０９２４０５　　　"},
      {"C:\\VERYLONGFILENAME.TXT", "変換ＦＩＬＥＮＡＭＥ．ＴＸＴ０９２４０５"},  // its last 12 characters
      {"\\README", "変換ＲＥＡＤＭＥ０９２４０５　　　　　　"},
      {"SUB/FILE.TXT", "変換ＦＩＬＥ．ＴＸＴ０９２４０５　　　　"},  // the host's folders
      {"/home/a/docs/memo.txt", "変換ｍｅｍｏ．ｔｘｔ０９２４０５　　　　"},
      {"docs/", "変換０９２４０５　　　　　　　　　　　　"},
      {"B:NOTE", "変換ＮＯＴＥ０９２４０５　　　　　　　　"},
      {"DIR\\", "変換０９２４０５　　　　　　　　　　　　"},
      {Sjis("あいうえおかきくけこさしすせそ"), "変換えおかきくけこさしすせそ０９２４０５"},  // characters, not bytes
      {Sjis("ab日本語のながいなまえ.txt"), "変換語のながいなまえ．ｔｘｔ０９２４０５"},
      {Sjis("ソフト\\ﾒﾓ.TXT"), "変換メモ．ＴＸＴ０９２４０５　　　　　　"},  // 0x5C as a trail byte is no separator
  };
  const FixedClock clock = ClockAt(2000, 1, 9, 23, 5);
  for (const Case& c : cases) {
    FormatSettings f;
    MakeNewDocumentTitle(f, c.fileName, clock);
    EXPECT_EQ(std::string(f.title), Sjis(c.title)) << c.fileName;
    EXPECT_EQ(std::string(f.title).size(), 40u);
  }
  // A half-width base name of 12 katakana still comes to 40 bytes of double-byte characters.
  FormatSettings k;
  MakeNewDocumentTitle(k, std::string(14, '\xB1'), clock);
  EXPECT_EQ(std::string(k.title), Sjis("変換アアアアアアアアアアアア０９２４０５"));
}

}  // namespace
}  // namespace rovak
