#include "convert/text_loader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "docdisk/codes.h"
#include "driver/program.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "support/scripted_console.h"

namespace rovak {
namespace {

constexpr uint8_t kUntouched = 0xAA;

class LoadTextFileTest : public ::testing::Test {
 protected:
  LoadTextFileTest() : run_(console_, clock_) {
    run_.textBuffer.reset(new uint8_t[kTextBufferSize]);
    std::memset(run_.TextBuffer(), kUntouched, kTextBufferSize);
    // The process id too: other runs of the tests may share the folder.
    path_ = ::testing::TempDir() + "rovak_text_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    run_.inputFileName = path_;
    run_.inputFileNameSjis = "MEMO.TXT";
  }
  ~LoadTextFileTest() override { std::remove(path_.c_str()); }

  // Writes the file, loads it and returns the text before the end mark.
  std::string Load(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
    LoadTextFile(run_);
    const uint8_t* t = run_.TextBuffer();
    const void* mark = std::memchr(t, EndOfTextMark, kTextBufferSize);
    EXPECT_NE(mark, nullptr);
    return mark ? std::string(reinterpret_cast<const char*>(t), static_cast<const uint8_t*>(mark) - t) : "";
  }
  std::string Row5(size_t length) const { return console_.screen().Text(5, 1, static_cast<int>(length)); }

  const std::string kTooLarge = Sjis("ﾃｷｽﾄが大きすぎます。途中まで変換します。");
  test::ScriptedConsole console_;
  FixedClock clock_ = ClockAt(2024, 1, 1);
  rovak::Run run_;
  std::string path_;
};

TEST_F(LoadTextFileTest, ReadsAsMsDosText) {
  struct Case {
    const char* name;
    std::string file, text;
  } cases[] = {
      {"empty", "", ""},
      {"starts with ^Z", "\x1A" "abc", ""},
      {"CR LF and LF alike", "a\r\nb\r\n", "a\nb\n"},
      {"a CR anywhere vanishes", "\ra\r\rb\r", "ab"},
      {"^Z ends the text", "ab\x1A" "cd\xFF", "ab"},
      {"0xFF ends the text", "ab\xFF" "cd", "ab"},
      {"other bytes pass", std::string("\x00\x1B\x7F\x82\xA0\x0A", 6), std::string("\x00\x1B\x7F\x82\xA0\x0A", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(run_.TextBuffer(), kUntouched, kTextBufferSize);
    EXPECT_EQ(Load(c.file), c.text);
    EXPECT_EQ(run_.TextBuffer()[c.text.size() + 1], kUntouched) << "nothing stored after the mark";
  }
  EXPECT_EQ(console_.output(), "");
}

TEST_F(LoadTextFileTest, TextOfTheLimitIsTakenWhole) {
  std::string text = std::string(45046, 'x') + "\n";
  EXPECT_EQ(Load(text + "\r\r\x1A" "more"), text);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(LoadTextFileTest, LongerTextIsCutAfterItsLastLineFeed) {
  std::string head = std::string(100, 'a') + "\n" + std::string(44000, 'b') + "\n";
  std::string tail(45047 - head.size(), 'c');
  // Byte 45048 is a line feed: it does not count.
  EXPECT_EQ(Load(head + tail + "\n" + "dddd"), head);
  EXPECT_EQ(Row5(kTooLarge.size()), kTooLarge);
  EXPECT_EQ(run_.TextBuffer()[45048], kUntouched) << "at most 45048 bytes are written";
}

TEST_F(LoadTextFileTest, CarriageReturnsDoNotCountTowardsTheLimit) {
  std::string lines;
  while (lines.size() < 45040) lines += "abcdefg\n";  // 45040 bytes, line feeds at its line ends
  std::string file;
  for (char c : lines + "1234567") file += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Load(file), lines + "1234567");
  EXPECT_EQ(console_.output(), "");
}

// A text without a line feed keeps as much as fits: all of its first 45047
// bytes, less a lead byte whose trail would fall beyond them.
TEST_F(LoadTextFileTest, WithoutLineFeedTheCutKeepsWholeCharacters) {
  std::string even;  // 'x', then pairs: the last pair's trail is byte 45047
  even += 'x';
  while (even.size() < 45048) even += "\x82\xA0";
  std::string odd;  // pairs from the start: the pair at 45046 would need byte 45048
  while (odd.size() < 45048) odd += "\x88\x9F";
  std::string trailLooksLikeLead = "x";  // trails that are lead bytes too: byte 45046 is a trail
  while (trailLooksLikeLead.size() < 45050) trailLooksLikeLead += "\x88\x88";
  std::string lfFirst = "\n" + std::string(50000, 'y');

  EXPECT_EQ(Load(std::string(50000, 'x')).size(), 45047u);
  EXPECT_EQ(Row5(kTooLarge.size()), kTooLarge);
  EXPECT_EQ(Load(even + "tail"), even.substr(0, 45047));
  EXPECT_EQ(Load(odd + "tail"), odd.substr(0, 45046));
  EXPECT_EQ(Load(trailLooksLikeLead), trailLooksLikeLead.substr(0, 45047));
  EXPECT_EQ(Load(lfFirst), "\n") << "a line feed at the first byte is a line feed all the same";
}

// The text of `bytes` as loaded, before the end mark.
std::string Loaded(std::string_view bytes, LoadedText& loaded, TextEncoding encoding = TextEncoding::Auto) {
  std::vector<uint8_t> buffer(kTextBufferSize, kUntouched);
  loaded = LoadText(bytes, encoding, buffer.data());
  const auto mark = std::find(buffer.begin(), buffer.end(), EndOfTextMark);
  return std::string(buffer.begin(), mark);
}

TEST(LoadText, UnicodeIsShiftJisBeforeTheLoadingRules) {
  LoadedText loaded;
  // UTF-8: CR LF as LF, ^Z ends the text, and what follows it does not make the text Shift-JIS.
  EXPECT_EQ(Loaded("メモ\r\nabc\r\n\x1A\x82\xA0\xB1", loaded), Sjis("メモ\nabc\n"));
  // UTF-16: ^Z is a character; the byte 0x1A of "：" (U+FF1A) is not.
  const std::string utf16 = std::string("\xFF\xFE\x1A\xFF\r\0\n\0\x1A\0x\0", 12);
  EXPECT_EQ(Loaded(utf16, loaded), Sjis("：\n"));
  EXPECT_EQ(loaded.load, TextLoad::Whole);
  EXPECT_EQ(loaded.lost.size(), 0u);
}

TEST(LoadText, TheLimitCountsShiftJisBytes) {
  LoadedText loaded;
  // 22523 kanji and a line feed: 45047 Shift-JIS bytes, 67570 bytes of UTF-8.
  std::string whole;
  for (int i = 0; i < 22523; ++i) whole += "漢";
  whole += "\n";
  EXPECT_EQ(Loaded(whole, loaded).size(), 45047u);
  EXPECT_EQ(loaded.load, TextLoad::Whole);
  EXPECT_EQ(Loaded(whole + "x", loaded).size(), 45047u);
  EXPECT_EQ(loaded.load, TextLoad::Cut);
}

TEST(LoadText, OnlySubstitutesInThePartKeptAreCounted) {
  LoadedText loaded;
  std::string text = "\xF0\x9F\x98\x80\n";  // one substitute in the first line
  while (text.size() < 45000) text += "abcdefgh\n";
  text += std::string(100, 'x') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n";  // two beyond the cut
  EXPECT_EQ(Loaded(text, loaded).substr(0, 3), "\x81\xAC\n");
  EXPECT_EQ(loaded.load, TextLoad::Cut);
  EXPECT_EQ(loaded.lost.size(), 1u);
  Loaded(text.substr(0, 5) + "\xE2\x82\xAC", loaded);
  EXPECT_EQ(loaded.lost.size(), 2u);
  // A 〓 of the text is no substitute; in a Shift-JIS text the user-defined
  // code 0xF09F, which the document code cannot hold, is counted.
  Loaded("〓", loaded);
  EXPECT_EQ(loaded.lost.size(), 0u);
  EXPECT_EQ(Loaded("\xF0\x9F\x98\x80", loaded, TextEncoding::Sjis), "\xF0\x9F\x98\x80");
  ASSERT_EQ(loaded.lost.size(), 1u);
  EXPECT_EQ(loaded.lost[0].code, 0xF09F);
}

TEST(LoadText, SaysWhereAndWhyATextEndsBeforeItsFile) {
  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
    TextEnd end;
    size_t endByte, bytesAfter;
    uint32_t endLine;
  } cases[] = {
      {"^Z in Shift-JIS", "ab\ncd\x1A" "ef", TextEncoding::Auto, "ab\ncd", TextEnd::EndOfFileMark, 5, 3, 2},
      {"0xFF in Shift-JIS", "ab\xFF" "cd", TextEncoding::Auto, "ab", TextEnd::EndOfTextMark, 2, 3, 1},
      {"^Z in UTF-8", "あ\n\x1Aい", TextEncoding::Auto, "\x82\xA0\n", TextEnd::EndOfFileMark, 4, 4, 2},
      {"0xFF in UTF-8 is no end", "あ\xFFい", TextEncoding::Auto, "\x82\xA0\x81\xAC\x82\xA2", TextEnd::FileEnd, 0, 0, 0},
      {"0xFF told UTF-8", "a\xFF" "b", TextEncoding::Utf8, "a\x81\xAC" "b", TextEnd::FileEnd, 0, 0, 0},
      {"^Z in UTF-16", std::string("\xFF\xFE" "a\0\n\0\x1A\0b\0", 10), TextEncoding::Auto, "a\n",
       TextEnd::EndOfFileMark, 6, 4, 2},
      {"0xFF in UTF-16 is a part of a character", std::string("\xFF\xFE\x21\xFF", 4), TextEncoding::Auto,
       "\x82\x60", TextEnd::FileEnd, 0, 0, 0},  // Ａ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedText loaded;
    EXPECT_EQ(Loaded(c.bytes, loaded, c.encoding), c.text);
    EXPECT_EQ(loaded.end, c.end);
    EXPECT_EQ(loaded.endByte, c.endByte);
    EXPECT_EQ(loaded.bytesAfter, c.bytesAfter);
    EXPECT_EQ(loaded.endLine, c.endLine);
  }
  LoadedText utf8;
  Loaded("あ\xFFい", utf8);
  ASSERT_EQ(utf8.lost.size(), 1u);
  EXPECT_EQ(utf8.lost[0].byte, 0xFF);
}

// A later part of a split text starts `from` stored bytes on: carriage
// returns are not counted, and a lost character before the start is not the part's.
TEST(LoadText, APartStartsAfterTheBytesStoredBeforeIt) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t from;
    std::string text;
    size_t lost;
  } cases[] = {
      {"carriage returns skipped", "ab\r\ncd\r\nef", 3, "cd\nef", 0},
      {"from within a line", "abcdef", 4, "ef", 0},
      {"a lost character before the start", "\xF0\x9F\x98\x80\r\nxy\xF0\x9F\x98\x80", 3, "xy\x81\xAC", 1},
      {"a lost character at the start", "ab\xF0\x9F\x98\x80z", 2, "\x81\xACz", 1},
      {"everything skipped", "ab\r\n", 9, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> buffer(kTextBufferSize, kUntouched);
    const LoadedText loaded = LoadText(c.bytes, TextEncoding::Auto, buffer.data(), c.from);
    const auto mark = std::find(buffer.begin(), buffer.end(), EndOfTextMark);
    EXPECT_EQ(std::string(buffer.begin(), mark), c.text);
    EXPECT_EQ(loaded.length, c.text.size());
    EXPECT_EQ(loaded.lost.size(), c.lost);
  }
}

TEST_F(LoadTextFileTest, FileThatCannotBeOpenedEndsTheRun) {
  run_.inputFileName = path_ + ".missing";
  run_.inputFileNameSjis = "memo\x1b[2J.txt";  // a crafted name shows no control characters
  try {
    LoadTextFile(run_);
    FAIL() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kExitFailed);
  }
  std::string message = Sjis("ファイル[ memo?[2J.txt ]がオープンできません！");
  EXPECT_EQ(Row5(message.size()), message);
  EXPECT_EQ(console_.output().find("\x1b[2J"), std::string::npos);
}

TEST_F(LoadTextFileTest, DirectoryCannotBeRead) {
  run_.inputFileName = ::testing::TempDir();
  EXPECT_THROW(LoadTextFile(run_), ProgramEnd);
  std::string message = Sjis("ファイル[ MEMO.TXT ]がオープンできません！");
  EXPECT_EQ(Row5(message.size()), message);
}

}  // namespace
}  // namespace rovak
