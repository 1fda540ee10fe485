// lwdisk protect and the images it protects: only the mark's byte changes,
// the writers obey it, and format --force keeps a protected image unless told twice.
#include <gtest/gtest.h>

#include "image/codecs.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Lwdisk;

// Images built here differ only in the name, so two of them joined make a file of two disks of
// equal content.
std::vector<uint8_t> D88Of(const std::string& name) {
  DiskImage image = test::LanwordImage();
  image.name = name;
  return FileOf(CodecOf(ImageFormat::D88), std::move(image));
}

TEST(Protect, SetsAndClearsTheD88ByteAloneAndWritersObeyIt) {
  test::TempDir dir;
  std::vector<uint8_t> two = D88Of("ONE");
  // The second disk starts where the first one's bytes end, so its header offsets are counted from
  // here.
  const size_t second = two.size();
  const std::vector<uint8_t> other = D88Of("TWO");
  two.insert(two.end(), other.begin(), other.end());
  const std::string path = dir.Write("two.d88", two);
  const std::string text = dir.Write("memo.txt", std::string("memo\n"));

  // The steps run in order on one file, each from the state the last one left. The repeated "on"
  // must change nothing, step four must mark disk 2 while disk 1 keeps its own mark, and the last
  // clears disk 1 alone, which leaves 0x00 and 0x10.
  struct Step {
    std::vector<std::string> args;
    std::string out;
    int protectByte1, protectByte2;  // offsets 0x1A of each disk afterwards
  } steps[] = {
      {{"protect", path}, path + " disk 1: not write-protected\n", 0x00, 0x00},
      {{"protect", path, "on"}, path + " disk 1: write-protected\n", 0x10, 0x00},
      {{"protect", path, "on"}, path + " disk 1: write-protected\n", 0x10, 0x00},
      {{"protect", "--disk", "2", path, "on", "-q"}, "", 0x10, 0x10},
      {{"protect", path, "off"}, path + " disk 1: not write-protected\n", 0x00, 0x10},
  };
  for (const Step& s : steps) {
    const test::LwdiskResult r = Lwdisk(s.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, s.out);
    // The wanted file is the original with just the two mark bytes set, so a change to any other
    // byte in either disk fails the step, as does a file of another length.
    std::vector<uint8_t> want = two;
    want[0x1A] = static_cast<uint8_t>(s.protectByte1);
    want[second + 0x1A] = static_cast<uint8_t>(s.protectByte2);
    EXPECT_EQ(test::ReadFile(path), want);
  }
  // The protected second disk refuses a put, naming the mark and how to clear
  // it; the first, cleared, takes it.
  const std::vector<uint8_t> before = test::ReadFile(path);
  // The advice in the message repeats --disk 2, since without it the command would act on disk 1,
  // as the steps above show.
  const std::string refusal = path + " disk 2: the D88 image is write-protected (its header's write-protect byte, at "
                              "offset 0x1A, is set); lwdisk protect --disk 2 " + path + " off clears the mark";
  const test::LwdiskResult refused = Lwdisk({"put", "--disk", "2", path, text});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(refusal), std::string::npos) << refused.err;
  EXPECT_EQ(test::ReadFile(path), before);
  EXPECT_EQ(Lwdisk({"put", path, text}).status, 0);
}

// A conversion keeps the mark where the new format has one and says when it cannot.
TEST(Protect, AConversionKeepsTheMarkOrSaysItIsLeftBehind) {
  test::TempDir dir;
  const std::string d88 = dir.Write("disk.d88", D88Of("DISK"));
  ASSERT_EQ(Lwdisk({"protect", d88, "on", "-q"}).status, 0);
  // An empty text means that stderr must be empty, because the whole of it is compared and not
  // searched.
  struct Case {
    const char* to;
    std::string says;   // on stderr, "" for nothing
    bool stillProtected;
  } cases[] = {
      {"copy.hfe", "", true},
      {"copy.88d", "", true},
      {"copy.img", "lwdisk: warning: " + dir.Path("copy.img") + ": raw images have no write-protect mark: the copy is writable\n", false},
      {"copy.imd", "lwdisk: warning: " + dir.Path("copy.imd") + ": IMD images have no write-protect mark: the copy is writable\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const test::LwdiskResult r = Lwdisk({"convert", d88, dir.Path(c.to)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.says);
    const test::LwdiskResult shown = Lwdisk({"protect", dir.Path(c.to)});
    // The search text starts with the colon, so ": not write-protected" doesn't match it. For the
    // raw and IMD copies the warning compared above is what the case checks.
    if (c.stillProtected) {
      EXPECT_NE(shown.out.find(": write-protected"), std::string::npos) << shown.out << shown.err;
    }
  }
}

TEST(Protect, RefusesWhatItCannotDo) {
  test::TempDir dir;
  const std::string raw = test::WriteRawImage(dir, "disk.img", test::LanwordImage());
  const std::string d88 = dir.Write("disk.d88", D88Of("DISK"));
  // One case each for a format without a mark, a word other than on or off, and a path that
  // doesn't exist. Each text is only a part of the message, so it is searched for.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"protect", raw, "on"}, "lwdisk: " + raw + ": raw images have no write-protect mark (chmod a-w " + raw},
      {{"protect", d88, "yes"}, "lwdisk: protect takes on or off, not yes"},
      {{"protect", dir.Path("none.d88"), "on"}, "no such file"},
  };
  for (const Case& c : cases) {
    const test::LwdiskResult r = Lwdisk(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(Protect, FormatForceReplacesAProtectedImageOnlyWhenToldTwice) {
  test::TempDir dir;
  const std::string path = dir.Write("disk.d88", D88Of("OLD"));
  ASSERT_EQ(Lwdisk({"protect", path, "on"}).status, 0);
  // Read after the mark is set, so these bytes include it. The refused format must leave them
  // alone, and the loop below starts from them again.
  const std::vector<uint8_t> before = test::ReadFile(path);
  const test::LwdiskResult once = Lwdisk({"format", "--force", path});
  EXPECT_EQ(once.status, 1);
  EXPECT_NE(once.err.find(path + ": the image is write-protected (its header's write-protect byte, at offset 0x1A, "
                                 "is set); --force --force replaces it even so, or lwdisk protect " + path +
                          " off clears the mark"),
            std::string::npos)
      << once.err;
  EXPECT_EQ(test::ReadFile(path), before);
  // The flag given twice and the short form -ff must count the same.
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"format", "--force", "--force", path}, {"format", "-ff", path}}) {
    // The pass before has replaced the image, so the protected one is put back first. Without this
    // the second spelling would be tried on a disk that may no longer carry the mark.
    dir.Write("disk.d88", before);
    EXPECT_EQ(Lwdisk(twice).status, 0) << twice[1];
    EXPECT_NE(test::ReadFile(path), before);
  }
}

}  // namespace
}  // namespace rovak
