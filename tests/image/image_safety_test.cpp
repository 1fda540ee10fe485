// What guards the user's image file: the lock that holds even when another
// run replaced the file meanwhile, a replace that a kill or a file-size limit
// leaves whole and without a stray file, the replaced file's identity, and the
// refusal of files no image can be.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "image/codecs.h"
#include "image/image_builder.h"
#include "image/image_file.h"
#include "host/rovak_main.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

// A disk with one document, as a D88 file.
std::vector<uint8_t> OneDocumentDisk() {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  return FileOf(CodecOf(ImageFormat::D88), test::LanwordImage(disk));
}

std::vector<std::string> FilesIn(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.Path(""))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int StatusOf(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A whole run of the program in a child process: a new document from `text`
// onto the image in drive B, the keys read from a file. The child calls
// `beforeRun` first.
pid_t StartRun(const test::TempDir& dir, const std::string& image, const std::string& text,
               void (*beforeRun)() = nullptr) {
  int keys = ::open(dir.Path("keys").c_str(), O_RDONLY);
  int screen = ::open("/dev/null", O_WRONLY);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (beforeRun) beforeRun();
    int status = RovakMain({"--drive", "B=" + image, text}, keys, screen, screen);
    ::_exit(status);
  }
  ::close(keys);
  ::close(screen);
  return pid;
}

// The child's ends of two pipes: one says it has opened the image, the other
// lets it go on to lock it.
int gOpened = -1, gGo = -1;
void SayOpenedAndWait() {
  if (gOpened < 0) return;  // once only: a second open after the check goes straight on
  char c = 1;
  (void)!::write(gOpened, &c, 1);
  (void)!::read(gGo, &c, 1);
  gOpened = -1;
}

TEST(ImageLock, ARunThatLockedAReplacedImageWritesOntoTheNewOne) {
  test::TempDir dir;
  std::string path = dir.Write("disk.d88", OneDocumentDisk());
  std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  dir.Write("keys", std::string("B\r\ry"));
  int opened[2], go[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(go), 0);
  gOpened = opened[1];
  gGo = go[0];
  // The late run opens the image and stops before locking it; the other runs
  // whole and replaces the file; then the late run locks the old file.
  pid_t late = StartRun(dir, path, text, [] { testing::pauseBeforeLock = SayOpenedAndWait; });
  gOpened = gGo = -1;
  char c;
  ASSERT_EQ(::read(opened[0], &c, 1), 1);
  EXPECT_EQ(StatusOf(StartRun(dir, path, text)), 0);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  EXPECT_EQ(StatusOf(late), 0);
  for (int fd : {opened[0], opened[1], go[0], go[1]}) ::close(fd);
  EXPECT_EQ(test::DocumentCount(Decode(ImageFormat::D88, test::ReadFile(path))), 3);
}

TEST(ImageLock, PairsOfRunsPausedBeforeLockingLoseNoDocument) {
  std::mt19937 random(11);
  for (int pair = 0; pair < 12; ++pair) {
    SCOPED_TRACE(pair);
    test::TempDir dir;
    std::string path = dir.Write("disk.d88", OneDocumentDisk());
    std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
    dir.Write("keys", std::string("B\r\ry"));
    auto pause = [] { testing::pauseBeforeLock = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }; };
    pid_t first = StartRun(dir, path, text, pause);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
    pid_t second = StartRun(dir, path, text, pause);
    int written = (StatusOf(first) == 0) + (StatusOf(second) == 0);
    // A run that ends with 0 has its document on the disk; a refused one ends with 1.
    EXPECT_EQ(test::DocumentCount(Decode(ImageFormat::D88, test::ReadFile(path))), 1 + written);
  }
}

TEST(ImageLock, OpenLockedFollowsAFileRenamedOverTheOneItOpened) {
  test::TempDir dir;
  static std::string path;
  path = dir.Write("disk.img", std::string("old"));
  testing::pauseBeforeLock = [] {
    testing::pauseBeforeLock = nullptr;
    ReplaceFile(path, {'n', 'e', 'w'});
  };
  LockedFile locked = OpenLocked(path, path);
  testing::pauseBeforeLock = nullptr;
  ASSERT_GE(locked.fd, 0);
  char bytes[4] = {};
  EXPECT_EQ(::pread(locked.fd, bytes, 3, 0), 3);
  EXPECT_STREQ(bytes, "new");
  ::close(locked.fd);
}

// A commit of a new 1 MB image killed at random instants: the image is the
// old one or the new one, whole. A kill of the run alone leaves nothing beside
// it where the signal can wait or the new file has no name; a kill of its
// whole group may leave the new file under its temporary name, which the next
// replace removes. Returns how many kills left one.
int KillReplacesAtRandom(int signal, bool unnamed, bool group, int rounds = 40, unsigned seed = 5) {
  test::TempDir dir;
  std::vector<uint8_t> old(1 << 20, 0x11), now(1 << 20, 0x22);
  std::string path = dir.Write("disk.d88", old);
  auto start = std::chrono::steady_clock::now();
  ReplaceFile(path, old);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(seed);
  struct Subreaper {  // a child's orphans become ours to wait for
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } subreaper;
  int leftovers = 0;
  for (int round = 0; round < rounds; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (group) ::setpgid(0, 0);
      testing::noUnnamedFiles = !unnamed;
      ReplaceFile(path, now);
      ::_exit(0);
    }
    if (group) ::setpgid(pid, pid);  // whichever of the two comes first
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (2 * took.count() + 1000)));
    ::kill(group ? -pid : pid, signal);
    StatusOf(pid);
    while (::waitpid(-1, nullptr, 0) > 0) {
    }  // and whatever it left running to finish the rename
    auto bytes = test::ReadFile(path);
    EXPECT_TRUE(bytes == old || bytes == now) << "round " << round;
    std::vector<std::string> files = FilesIn(dir);
    if (!group && (unnamed || signal != SIGKILL)) {
      EXPECT_EQ(files, std::vector<std::string>{"disk.d88"}) << "round " << round;
    }
    for (const std::string& f : files)
      EXPECT_TRUE(f == "disk.d88" || (f.starts_with("disk.d88.rovak-") && f.size() == 21)) << f;
    leftovers += files.size() > 1;
    ReplaceFile(path, old);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"disk.d88"}) << "round " << round;
  }
  return leftovers;
}

TEST(ImageReplace, AKilledCommitLeavesTheOldImageOrTheNewAndNoOtherFile) {
  // SIGKILL cannot be held: only an unnamed new file leaves nothing.
  KillReplacesAtRandom(SIGKILL, true, false);
  // The ending signals wait for the replace, whichever way it goes.
  KillReplacesAtRandom(SIGTERM, true, false);
  KillReplacesAtRandom(SIGTERM, false, false);
}

TEST(ImageReplace, WhatAKillOfTheWholeGroupLeavesTheNextReplaceRemoves) {
  KillReplacesAtRandom(SIGKILL, true, true, 25);
  // Without unnamed files a kill often falls while the new file has a name;
  // on a loaded machine the instants drawn may all miss it, so further draws
  // are made until one falls there.
  for (bool group : {true, false}) {
    int leftovers = 0;
    for (unsigned seed = 5; seed < 15 && leftovers == 0; ++seed)
      leftovers = KillReplacesAtRandom(SIGKILL, false, group, 25, seed);
    EXPECT_GT(leftovers, 0) << (group ? "group" : "process");
  }
}

TEST(ImageReplace, ALeftoverIsRemovedOnlyWhenItsNameTellsItAndNoRunHoldsIt) {
  test::TempDir dir;
  std::string path = dir.Write("disk.d88", std::string("old"));
  // Another program's files, and one whose run still lives.
  for (const char* name : {"disk.d88.rovak-abc", "disk.d88.rovak-abcdefg", "disk.d88.abcdef", "disk.d88.rovak-ab.def",
                           "other.d88.rovak-abcdef"})
    dir.Write(name, std::string("x"));
  dir.Write("disk.d88.rovak-held01", std::string("x"));
  const int held = ::open(dir.Path("disk.d88.rovak-held01").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  dir.Write("disk.d88.rovak-Left01", std::string("x"));
  ReplaceFile(path, {'n', 'e', 'w'});
  ::close(held);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"disk.d88", "disk.d88.abcdef", "disk.d88.rovak-ab.def",
                                                    "disk.d88.rovak-abc", "disk.d88.rovak-abcdefg",
                                                    "disk.d88.rovak-held01", "other.d88.rovak-abcdef"}));
}

TEST(ImageReplace, AFileSizeLimitEndsTheRunWithStatusOneAndALine) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    test::TempDir dir;
    std::vector<uint8_t> before = OneDocumentDisk();
    std::string path = dir.Write("disk.d88", before);
    std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
    dir.Write("keys", std::string("B\r\ry"));
    int err = ::open(dir.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = ::fork();
    if (pid == 0) {
      int keys = ::open(dir.Path("keys").c_str(), O_RDONLY);
      int screen = ::open("/dev/null", O_WRONLY);
      struct rlimit limit = {64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      testing::noUnnamedFiles = !unnamed;
      ::_exit(RovakMain({"--drive", "B=" + path, text}, keys, screen, err));
    }
    ::close(err);
    EXPECT_EQ(StatusOf(pid), 1);
    auto message = test::ReadFile(dir.Path("err"));
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "rovak: " + path + ": cannot write: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(test::ReadFile(path), before);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"disk.d88", "err", "keys", "memo.txt"}));
  }
}

TEST(ImageReplace, TheNewFileKeepsTheOwnerGroupAndMode) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    testing::noUnnamedFiles = !unnamed;
    test::TempDir dir;
    std::string path = dir.Write("disk.img", std::string("old"));
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    }
    ReplaceFile(path, {1, 2, 3});
    testing::noUnnamedFiles = false;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(test::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"disk.img"});
  }
}

TEST(ImageReplace, AFileThatMustBeNewIsNeverPutOverOne) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    testing::noUnnamedFiles = !unnamed;
    test::TempDir dir;
    ReplaceFile(dir.Path("new.img"), {7}, true);
    EXPECT_THROW(ReplaceFile(dir.Path("new.img"), {8}, true), ImageError);
    testing::noUnnamedFiles = false;
    EXPECT_EQ(test::ReadFile(dir.Path("new.img")), std::vector<uint8_t>{7});
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("new.img").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"new.img"});
  }
}

TEST(ImageFileSize, AFileLargerThanAnyImageIsRefusedBeforeItIsRead) {
  test::TempDir dir;
  struct Case {
    long long size;
    bool tooLarge;
  };
  // The largest size allowed is read, and refused for what it holds.
  for (Case c : {Case{64LL << 30, true}, Case{kMaxImageFileSize + 1, true}, Case{kMaxImageFileSize, false}}) {
    SCOPED_TRACE(c.size);
    std::string path = dir.Path("huge.d88");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);  // sparse: no disk space taken
    ::close(fd);
    try {
      ImageFile::Open(path)->image();  // read at its first use
      ADD_FAILURE() << "opened";
    } catch (const ImageError& e) {
      std::string m = e.what();
      EXPECT_EQ(m.find(path + ": "), 0u) << m;
      EXPECT_EQ(m.find("too large for a disk image") != std::string::npos, c.tooLarge) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos);
    }
  }
}

TEST(DriveList, OneImageForTwoLettersIsRefusedBeforeAnyScreen) {
  test::TempDir dir;
  std::string path = dir.Write("disk.d88", OneDocumentDisk());
  std::string link = dir.Path("link.d88");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  int screen = ::open(dir.Path("screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = ::open(dir.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int keys = ::open("/dev/null", O_RDONLY);
  EXPECT_EQ(RovakMain({"--drive", "B=" + path, "--drive", "D=" + link}, keys, screen, err), 1);
  for (int fd : {screen, err, keys}) ::close(fd);
  EXPECT_TRUE(test::ReadFile(dir.Path("screen")).empty());
  auto message = test::ReadFile(dir.Path("err"));
  EXPECT_EQ(std::string(message.begin(), message.end()),
            "rovak: " + link + ": the image is given twice (drives B and D)\n");
}

TEST(LwdiskReplace, ForceFollowsALinkAndKeepsTheModeAsTheProgramDoes) {
  test::TempDir dir;
  std::string target = dir.Write("real.d88", std::string("old"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  std::string link = dir.Path("link.d88");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string out, err;
  ASSERT_EQ(lwdisk::RunLwdisk({"format", link, "--force"}, out, err, TerminalCharset::Utf8), 0) << err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::Detected(test::ReadFile(target)), ImageFormat::D88);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::string in = dir.Write("in.d88", OneDocumentDisk());
  ASSERT_EQ(lwdisk::RunLwdisk({"convert", in, link, "--type", "d88", "--force"}, out, err, TerminalCharset::Utf8), 0) << err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::DocumentCount(Decode(ImageFormat::D88, test::ReadFile(target))), 1);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"in.d88", "link.d88", "real.d88"}));
}

}  // namespace
}  // namespace rovak
