// What the real rovak binary says on standard error: usage errors before any
// screen, and one line when a run has ended.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/charset.h"
#include "image/codecs.h"
#include "support/lanword_fixture.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using namespace std::chrono_literals;

constexpr char CR = '\r';
const std::string kNewDocument = {'b', CR, CR, 'x'};  // drive, the new-document row, the form, the last key

// The status is the exit code, or -1 if the command did not exit normally, so such an end matches
// neither 0 nor 1.
struct Ran {
  int status;
  std::string out, err;
};

std::string Contents(const std::string& path) {
  auto bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The binary with the keys on standard input; `as` goes in front of it (another user).
Ran Rovak(const test::TempDir& dir, const std::string& args, const std::string& keys, const std::string& as = "") {
  // The line goes through the shell unquoted, so paths and arguments must hold no spaces or shell
  // characters. The shell opens the redirections before any prefix in `as` changes the user, so
  // that user needs no write access for them. The files keys, out and err are overwritten by the
  // next call with the same folder.
  std::string command = as + std::string(ROVAK_BINARY) + " " + args + " <" + dir.Write("keys", keys) + " >" +
                        dir.Path("out") + " 2>" + dir.Path("err");
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Contents(dir.Path("out")), Contents(dir.Path("err"))};
}

// The folder is declared first because the initializers of text and raw write into it. Tests take
// a new Disk for each case that may write, since a successful run changes the image.
struct Disk {
  test::TempDir dir;
  std::string text = dir.Write("memo.txt", Sjis("本日は晴天なり。\r\n"));
  std::string raw = test::WriteRawImage(dir, "disk.img", test::LanwordImage());
};

TEST(RovakStart, UsageErrorsComeBeforeAnyScreen) {
  Disk d;
  Ran noDrive = Rovak(d.dir, d.text, "");
  EXPECT_EQ(noDrive.status, 1);
  // Empty standard output is the proof that no screen was begun.
  EXPECT_EQ(noDrive.out, "");
  EXPECT_EQ(noDrive.err, "rovak: no floppy image given; use --drive B=IMAGE (make one with: lwdisk format IMAGE)\n");

  Ran noText = Rovak(d.dir, "--drive B=" + d.raw + " no-such-memo.txt", "b\r");
  EXPECT_EQ(noText.status, 1);
  EXPECT_EQ(noText.out, "");
  EXPECT_EQ(noText.err, "rovak: cannot open the text file no-such-memo.txt: No such file or directory\n");

  Ran folder = Rovak(d.dir, "--drive B=" + d.raw + " .", "b\r");
  EXPECT_EQ(folder.out, "");
  EXPECT_NE(folder.err.find("is a folder"), std::string::npos) << folder.err;

  Ran badCharset = Rovak(d.dir, "--charset latin1 --drive B=" + d.raw + " " + d.text, "");
  EXPECT_EQ(badCharset.status, 1);
  EXPECT_EQ(badCharset.out, "");
  // Counting newlines pins the message to one line without fixing its words.
  EXPECT_EQ(std::count(badCharset.err.begin(), badCharset.err.end(), '\n'), 1) << badCharset.err;

  // "-J20" is no option (the letter options are "/J20"): refused, not taken as a file and dropped.
  const auto before = test::ReadFile(d.raw);
  // The keys would store a document if the run went ahead, so the unchanged image below shows that
  // it stopped first.
  Ran dash = Rovak(d.dir, "--drive B=" + d.raw + " -J20 " + d.text, kNewDocument);
  EXPECT_EQ(dash.status, 1);
  EXPECT_EQ(dash.out, "");
  EXPECT_EQ(dash.err, "rovak: unknown option -J20 (a file of that name is ./-J20, or give it after --) "
                      "(see rovak --help)\n");
  EXPECT_EQ(test::ReadFile(d.raw), before);
  // A find result of 0 means the output starts with the usage line.
  EXPECT_EQ(Rovak(d.dir, "-h", "").out.find("Usage: rovak "), 0u);
  EXPECT_EQ(Rovak(d.dir, "-V", "").out, Rovak(d.dir, "--version", "").out);
}

// A small terminal is said and the run stops, unless asked to go on.
TEST(RovakStart, ATerminalSmallerThanTheScreens) {
  Disk d;
  const std::string rovak = std::string(ROVAK_BINARY) + " --drive B=" + d.raw + " " + d.text;
  // stty sets the size of the pseudo-terminal before the program starts, rows first, while the
  // message gives columns first. With exec the program replaces the shell, so Wait returns the
  // program's own status.
  test::PtyRun small("/bin/sh", {"-c", "stty rows 20 cols 70 && exec " + rovak});
  EXPECT_EQ(small.Wait(), 1);
  EXPECT_NE(small.output().find("rovak: the terminal is 70 x 20, the screens need 80 x 24; enlarge it, or give "
                                "--small-terminal-ok to go on"),
            std::string::npos)
      << small.output();
  // No control sequence was sent, so the terminal was left as it stood.
  EXPECT_EQ(small.output().find("\x1b["), std::string::npos);

  test::PtyRun asked("/bin/sh", {"-c", "stty rows 20 cols 70 && exec " + rovak + " --small-terminal-ok"});
  // The ESC is sent only once the prompt is up. Cancelling there ends the run with status 1, so
  // the same status as above has a different cause here.
  EXPECT_TRUE(asked.WaitFor(" ) ＞ ")) << asked.output();
  asked.Send("\x1b");
  EXPECT_EQ(asked.Wait(), 1);
}

// Runs as another user where the tests run as root, who may write any file.
std::string Unprivileged(const test::TempDir& dir) {
  // An empty prefix leaves the command as it is, since an ordinary user is already bound by file
  // permissions.
  if (::geteuid() != 0) return "";
  // The other user must be able to enter the folder and read the image, but gets no right to
  // create files in it.
  std::filesystem::permissions(dir.Path(""), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
  return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

TEST(RovakEnd, OneLineSaysHowTheRunEnded) {
  {
    SCOPED_TRACE("written");
    Disk d;
    Ran r = Rovak(d.dir, "--drive B=" + d.raw + " " + d.text, kNewDocument);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "rovak: wrote " + d.text + " to drive B (" + d.raw +
                         ") as index No.1, id ABCD000001, cylinder 2, 1 page\n");
  }
  {
    SCOPED_TRACE("cut: 1000 lines of 60 characters and CR LF; 45047 bytes are kept, ending at a line");
    Disk d;
    // A line takes 62 bytes in the file and 61 once stored. 738 lines make 45018 stored bytes,
    // which fit into 45047, and a 739th would make 45079. The message counts file bytes: 738 * 62
    // = 45756 of 62000.
    std::string line = std::string(60, 'a') + "\r\n", text;
    for (int i = 0; i < 1000; ++i) text += line;
    std::string path = d.dir.Write("long.txt", text);
    Ran r = Rovak(d.dir, "--drive B=" + d.raw + " " + path, kNewDocument);
    EXPECT_EQ(r.status, 0);
    // 738 lines of 61 bytes in the text, 62 in the file.
    EXPECT_EQ(r.err.find("rovak: " + path + " was cut: 45756 of its 62000 bytes (738 lines) were written to drive B (" +
                         d.raw + ") as index No.1, id ABCD000001, cylinders "),
              0u)
        << r.err;
    // The cylinder numbers between the two checked parts are left open.
    EXPECT_NE(r.err.find("; lwdisk put --split writes a long text as several documents\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("cancelled");
    Disk d;
    // ESC and the end of the input both cancel, with different wording. One image serves both runs
    // because neither writes to it.
    EXPECT_EQ(Rovak(d.dir, "--drive B=" + d.raw + " " + d.text, "b\x1b").err, "rovak: cancelled; nothing was written\n");
    EXPECT_EQ(Rovak(d.dir, "--drive B=" + d.raw + " " + d.text, "b").err,
              "rovak: cancelled (the keys on standard input ran out); nothing was written\n");
  }
  {
    SCOPED_TRACE("a full index");
    Disk d;
    test::FixtureDisk full;
    // All 45 entries name the same cylinder: the test is about index slots running out, not disk
    // space.
    for (int s = 1; s <= 45; ++s) full.documents.push_back({.slot = s, .cylinders = {2}});
    const std::string raw = test::WriteRawImage(d.dir, "full.img", test::LanwordImage(full));
    Ran r = Rovak(d.dir, "--drive B=" + raw + " " + d.text, kNewDocument);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rovak: drive B (" + raw + "): the index is full (45 documents); nothing was written (lwdisk rm " +
                         raw + " N frees a slot)\n");
  }
  {
    SCOPED_TRACE("an image that does not exist yet");
    Disk d;
    // Path gives a name without creating the file, so the run meets an image that is missing.
    std::string none = d.dir.Path("new.d88");
    Ran r = Rovak(d.dir, "--drive B=" + none + " " + d.text, kNewDocument);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rovak: drive B (" + none + "): there is no such file; nothing was written (lwdisk format " +
                         none + " makes a blank LANWORD floppy image)\n");
  }
  {
    SCOPED_TRACE("a write-protected D88");
    Disk d;
    DiskImage image = test::LanwordImage();
    image.writeProtected = true;
    // The mark is set on the image in memory and encoded into the header by the codec. The file's
    // own permissions are not touched, so the refusal comes from the mark.
    std::string path = d.dir.Write("disk.d88", FileOf(CodecOf(ImageFormat::D88), image));
    Ran r = Rovak(d.dir, "--drive B=" + path + " " + d.text, kNewDocument);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rovak: drive B (" + path + "): the D88 image is write-protected (its header's write-protect "
                         "byte, at offset 0x1A, is set); nothing was written (lwdisk protect " + path +
                         " off clears the mark)\n");
  }
  {
    SCOPED_TRACE("a write-protected HFE, and the way to clear the mark that the line gives");
    Disk d;
    DiskImage image = test::LanwordImage();
    image.writeProtected = true;
    std::string path = d.dir.Write("disk.hfe", FileOf(CodecOf(ImageFormat::Hfe), image));
    Ran r = Rovak(d.dir, "--drive B=" + path + " " + d.text, kNewDocument);
    EXPECT_EQ(r.status, 1);
    // The command follows the advice in the message, with the path of the built binary in place of
    // the bare name.
    const std::string clear = std::string(ROVAK_LWDISK_BINARY) + " protect " + path + " off";
    EXPECT_EQ(r.err, "rovak: drive B (" + path + "): the HFE image is write-protected (its header's write_allowed "
                         "byte, at offset 0x14, is 0x00); nothing was written (lwdisk protect " + path +
                         " off clears the mark)\n");
    // A failure stops the test here, since the second run makes sense only with the mark cleared.
    ASSERT_EQ(std::system((clear + " >/dev/null").c_str()), 0);
    // The same arguments and keys that were refused above now succeed, so the mark was the only
    // obstacle.
    EXPECT_EQ(Rovak(d.dir, "--drive B=" + path + " " + d.text, kNewDocument).status, 0);
  }
}

TEST(RovakEnd, AReadOnlyImageFileOrFolderIsSaidSo) {
  // Root may write despite the mode bits, so these cases need another user. Running `true` through
  // setpriv tries out whether that switch works before anything depends on it.
  if (::geteuid() == 0 && std::system("setpriv --reuid=65534 true 2>/dev/null") != 0)
    GTEST_SKIP() << "root, and no way to run as another user";
  {
    Disk d;
    const std::string as = Unprivileged(d.dir);
    ::chmod(d.raw.c_str(), 0444);
    // Mode 0444 takes the write bit from the owner as well, so the refusal is the same with or
    // without the prefix.
    Ran r = Rovak(d.dir, "--drive B=" + d.raw + " " + d.text, kNewDocument, as);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "rovak: drive B (" + d.raw + "): the file is read-only; nothing was written (chmod u+w " + d.raw +
                         " makes it writable)\n");
  }
  {
    Disk d;
    // For root, this call leaves the folder closed to writes by the other user, while the image
    // gets mode 0666. The refusal then has to come from the folder, not from the file.
    const std::string as = Unprivileged(d.dir);
    ::chmod(d.raw.c_str(), 0666);
    if (as.empty()) ::chmod(d.dir.Path("").c_str(), 0555);
    Ran r = Rovak(d.dir, "--drive B=" + d.raw + " " + d.text, kNewDocument, as);
    EXPECT_EQ(r.status, 1);
    // The folder is the image path up to its last slash, without the slash, as the message prints
    // it.
    std::string folder = d.raw.substr(0, d.raw.rfind('/'));
    EXPECT_EQ(r.err, "rovak: drive B (" + d.raw + "): its folder " + folder +
                         " is read-only, and the image is replaced by a new file there; nothing was written\n");
  }
}

}  // namespace
}  // namespace rovak
