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
}

TEST(TextEncodingRun, CharactersWithoutAShiftJisFormAreSubstitutedAndCounted) {
  test::TempDir dir;
  const Result expected = RunOn(dir, dir.Write("memo.txt", Sjis("caf〓 〓〓\n")));
  const std::string text = dir.Write("memo.txt", "caf\xC3\xA9 \xF0\x9F\x98\x80\xE2\x82\xAC\n");  // café 😀€
  const Result r = RunOn(dir, text);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.image == expected.image);
  // The substitutes first, then the line the run ends with.
  const std::string line = "rovak: 3 characters of " + text + " have no Shift-JIS form and were written as 〓\n";
  EXPECT_EQ(r.errors.substr(0, line.size()), line);
  EXPECT_EQ(r.errors.find("rovak: wrote ", line.size()), line.size()) << r.errors;

  const Result one = RunOn(dir, dir.Write("memo.txt", "\xF0\x9F\x98\x80\n"));
  EXPECT_EQ(one.errors.substr(0, one.errors.find('\n') + 1),
            "rovak: 1 character of " + text + " has no Shift-JIS form and was written as 〓\n");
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
