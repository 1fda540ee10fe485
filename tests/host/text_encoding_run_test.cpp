// Whole runs of the real binary over texts in the host's encodings: each form
// of one text writes the same image, byte for byte.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "base/charset.h"
#include "image/codecs.h"
#include "support/lanword_fixture.h"
#include "support/utf16.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

struct Result {
  int status = -1;
  std::vector<uint8_t> image;
  std::string errors;
};

// A run on a fresh copy of a disk with one document, drive B, a new document,
// the form as it is, go; at 1 January 2000 00:00 UTC, in a UTF-8 locale.
Result RunOn(const test::TempDir& dir, const std::string& text, const std::string& options = "") {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  DiskImage fresh = test::LanwordImage(disk);
  const std::string image = dir.Write("disk.d88", FileOf(CodecOf(ImageFormat::D88), fresh));
  const std::string keys = dir.Write("keys", std::string("B\r\ry"));
  const std::string command = "SOURCE_DATE_EPOCH=946684800 TZ=UTC LC_ALL=C.UTF-8 " + std::string(ROVAK_BINARY) +
                              " --drive B=" + image + " " + options + " " + text + " <" + keys + " >" +
                              dir.Path("screen") + " 2>" + dir.Path("errors");
  Result r;
  const int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.image = test::ReadFile(image);
  const std::vector<uint8_t> errors = test::ReadFile(dir.Path("errors"));
  r.errors.assign(errors.begin(), errors.end());
  return r;
}

TEST(TextEncodingRun, EveryFormOfATextWritesTheSameImage) {
  const std::string utf8 = "会議メモ〜①\r\n髙橋さん ｱｲｳ −5\r\n";
  const std::u16string utf16 = u"会議メモ〜①\r\n髙橋さん ｱｲｳ −5\r\n";
  test::TempDir dir;
  const Result sjis = RunOn(dir, dir.Write("memo.txt", Sjis(utf8)));
  ASSERT_EQ(sjis.status, 0);
  EXPECT_EQ(sjis.errors.find("rovak: wrote "), 0u) << sjis.errors;  // no substitutes, only the ending line
  const struct {
    const char* name;
    std::string bytes;
  } forms[] = {
      {"UTF-8", utf8},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", test::Utf16(utf16, false)},
      {"UTF-16 BE", test::Utf16(utf16, true)},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const Result r = RunOn(dir, dir.Write("memo.txt", form.bytes));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors.find("rovak: wrote "), 0u) << r.errors;  // the ending line alone
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(r.image == sjis.image);
  }
  // Told to, the UTF-8 bytes are written as Shift-JIS as they stand.
  EXPECT_FALSE(RunOn(dir, dir.Write("memo.txt", utf8), "--encoding sjis").image == sjis.image);

  // EUC-JP, ISO-2022-JP and UTF-16 without a mark, found by auto and named outright.
  const std::string plain = "会議メモ\r\n高橋さん 5\r\n";
  const Result reference = RunOn(dir, dir.Write("memo.txt", Sjis(plain)));
  const std::string euc = "\xB2\xF1\xB5\xC4\xA5\xE1\xA5\xE2\r\n\xB9\xE2\xB6\xB6\xA4\xB5\xA4\xF3 5\r\n";
  const std::string jis = "\x1B$B2q5D%a%b\x1B(B\r\n\x1B$B9b66$5$s\x1B(B 5\r\n";
  const std::string bare16 = test::Utf16(u"会議メモ\r\n高橋さん 5\r\n", false).substr(2);
  const struct {
    const char* name;
    std::string bytes, option;
  } more[] = {
      {"EUC-JP", euc, ""},           {"EUC-JP named", euc, "--encoding euc-jp"},
      {"ISO-2022-JP", jis, ""},      {"ISO-2022-JP named", jis, "--encoding=iso-2022-jp"},
      {"UTF-16 LE without a mark", bare16, ""}, {"UTF-16 LE named", bare16, "--encoding utf-16le"},
  };
  for (const auto& form : more) {
    SCOPED_TRACE(form.name);
    const Result r = RunOn(dir, dir.Write("memo.txt", form.bytes), form.option);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    EXPECT_TRUE(r.image == reference.image);
  }
}

TEST(TextEncodingRun, CharactersWithoutAShiftJisFormAreSubstitutedAndCounted) {
  test::TempDir dir;
  const Result expected = RunOn(dir, dir.Write("memo.txt", Sjis("caf〓 〓〓\n")));
  const std::string text = dir.Write("memo.txt", "caf\xC3\xA9 \xF0\x9F\x98\x80\xE2\x82\xAC\n");  // café 😀€
  const Result r = RunOn(dir, text);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.image == expected.image);
  // The closing line names them after what it wrote.
  EXPECT_EQ(r.errors.find("rovak: wrote "), 0u) << r.errors;
  EXPECT_NE(r.errors.find(" page; 3 characters have no place on the disk and were written as 〓: é (U+00E9) on line "
                          "1, 😀 (U+1F600) on line 1, € (U+20AC) on line 1\n"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;

  // The first few are named, the rest counted; an IBM-extension code of a
  // Shift-JIS text is no loss, the user-defined area is.
  const Result many = RunOn(dir, dir.Write("memo.txt", "a\n😀\n😀😀\n😀\n"));
  EXPECT_NE(many.errors.find("4 characters have no place on the disk and were written as 〓: 😀 (U+1F600) on line 2, "
                             "😀 (U+1F600) on line 3, 😀 (U+1F600) on line 3, and 1 more\n"),
            std::string::npos)
      << many.errors;
  const Result sjis = RunOn(dir, dir.Write("memo.txt", std::string("\xFB\xFC\xF0\x40\n")), "--encoding sjis");
  EXPECT_NE(sjis.errors.find("; 1 character has no place on the disk and was written as 〓: the code 0xF040 on line 1\n"),
            std::string::npos)
      << sjis.errors;
}

TEST(TextEncodingRun, TheClosingLineSaysWhereATextEndsAndWarnsOfOneThatReadsAsNothing) {
  test::TempDir dir;
  const Result z = RunOn(dir, dir.Write("memo.txt", std::string("ab\ncd\x1A" "ef\n")));
  EXPECT_NE(z.errors.find("; the text ends at byte 5 (line 2) at a ^Z, the end-of-file mark, and the 4 bytes from "
                          "it on were not read\n"),
            std::string::npos)
      << z.errors;
  // A lone 0x80 is no Shift-JIS, nor anything else.
  const std::string text = dir.Write("memo.txt", std::string("ab\x80\n"));
  const Result odd = RunOn(dir, text);
  EXPECT_EQ(odd.status, 0);
  EXPECT_EQ(odd.errors.find("rovak: warning: " + text + " is not valid Shift-JIS and reads as no other encoding "
                            "either; it was read as Shift-JIS (--encoding E names its encoding: auto, utf-8"),
            0u)
      << odd.errors;
}

TEST(TextEncodingRun, AFolderInThePathDoesNotChangeTheTitle) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.Path("docs"));
  const Result plain = RunOn(dir, dir.Write("memo.txt", std::string("ab\n")));
  const Result inFolder = RunOn(dir, dir.Write("docs/memo.txt", std::string("ab\n")));
  ASSERT_EQ(plain.status, 0);
  EXPECT_TRUE(inFolder.image == plain.image);
}

}  // namespace
}  // namespace rovak
