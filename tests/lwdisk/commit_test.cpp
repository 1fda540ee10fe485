// The end of a writing run as the real programs meet it: a signal during the
// replace, a kill of the whole process group, a file system that keeps no
// owner and makes no unnamed file (as FAT), and an image with other names.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "image/codecs.h"
#include "image/image_file.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

std::vector<uint8_t> OneDocumentDisk() {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  return FileOf(*CodecByName("d88"), test::LanwordImage(disk));
}

int Documents(const std::string& path) { return test::DocumentCount(Decode(ImageFormat::D88, test::ReadFile(path))); }

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = test::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> FilesIn(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.Path(""))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A real binary in a process group of its own, standard input from `in`,
// both outputs to `out`; with `fatLike` it meets a file system as FAT is.
pid_t Start(const std::string& binary, const std::vector<std::string>& args, const std::string& in,
            const std::string& out, bool fatLike = false) {
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::close(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));  // empty even if the child dies at once
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(i, 0);
    ::dup2(o, 1);
    ::dup2(o, 2);
    if (fatLike) {
      ::setenv("LD_PRELOAD", ROVAK_FAT_LIKE, 1);
      ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // whichever of the two comes first
  return pid;
}

int StatusOf(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Subreaper {  // a killed run's orphans become ours to wait for
  Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~Subreaper() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

// How long a run takes, to spread the signals over it.
std::chrono::microseconds Duration(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// An ending signal at a random instant of `lwdisk put` or of a whole run of
// the program: a run that wrote the document ends as written, with its line;
// one that did not is cancelled by the signal and leaves the image as it was.
TEST(SignalsInACommit, ARunThatWroteEndsAsWrittenAndOneThatDidNotAsCancelled) {
  test::TempDir dir;
  const std::string image = dir.Path("disk.d88");
  const std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  const std::string keys = dir.Write("keys", std::string("B\r\ry"));
  struct Program {
    const char* binary;
    std::vector<std::string> args;
    const char* line;  // the start of the line a written run ends with
  };
  const Program programs[] = {
      {ROVAK_LWDISK_BINARY, {"put", image, text}, "memo.txt: 2 "},
      {ROVAK_BINARY, {"--drive", "B=" + image, text}, "rovak: wrote "},
  };
  std::mt19937 random(7);
  for (const Program& p : programs) {
    SCOPED_TRACE(p.binary);
    dir.Write("disk.d88", OneDocumentDisk());
    const auto took = Duration([&] { StatusOf(Start(p.binary, p.args, keys, dir.Path("out"))); });
    int written = 0, cancelled = 0;
    for (int round = 0; round < 40; ++round) {
      dir.Write("disk.d88", OneDocumentDisk());
      const pid_t pid = Start(p.binary, p.args, keys, dir.Path("out"));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (took.count() + 1)));
      const int signal = round % 3 == 0 ? SIGTERM : round % 3 == 1 ? SIGINT : SIGHUP;
      ::kill(pid, signal);
      const int status = StatusOf(pid);
      const std::string out = Text(dir.Path("out"));
      const int documents = Documents(image);
      if (status == 0) {
        ++written;
        EXPECT_EQ(documents, 2) << round;
        EXPECT_NE(out.find(p.line), std::string::npos) << round << ": " << out;
      } else {
        ++cancelled;
        EXPECT_EQ(status, 128 + signal) << round << ": " << out;
        EXPECT_EQ(documents, 1) << round;
        EXPECT_EQ(out.find(p.line), std::string::npos) << round << ": " << out;
      }
    }
    RecordProperty(std::string(p.binary) + " written", written);
    RecordProperty(std::string(p.binary) + " cancelled", cancelled);
  }
}

// The same at known instants, in a child of the test: a signal while the new
// file is flushed but not yet named, and one before the image is locked.
TEST(SignalsInACommit, ASignalBeforeTheReplaceCancelsAndOneDuringItEndsNothing) {
  struct Case {
    const char* what;
    bool during;
    bool held;  // the programs' way: the signals wait from the replace on
    int status, documents;
  } cases[] = {
      {"during the replace", true, false, 0, 2},
      {"during the replace, held after it", true, true, 0, 2},
      {"before the lock", false, false, 128 + SIGTERM, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string image = dir.Write("disk.d88", OneDocumentDisk());
    const std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (c.held) HoldEndSignalsOnceReplaced();
      (c.during ? testing::duringReplace : testing::pauseBeforeLock) = [] { ::kill(::getpid(), SIGTERM); };
      const test::LwdiskResult r = test::Lwdisk({"put", image, text});
      if (c.held) ::kill(::getpid(), SIGTERM);  // after the replace, before the program ends
      ::_exit(r.status == 0 && r.out.starts_with(text + ": 2 ") ? 0 : 3);
    }
    EXPECT_EQ(StatusOf(pid), c.status);
    EXPECT_EQ(Documents(image), c.documents);
  }
}

// `lwdisk put` killed with its whole group at random instants, on a file
// system with unnamed files and on one as FAT without: the image is the old
// disk or the new one, and what a kill leaves the next put removes.
TEST(KillsOfTheGroup, WhatAKilledPutLeavesTheNextPutRemoves) {
  Subreaper subreaper;
  std::mt19937 random(3);
  for (bool fatLike : {false, true}) {
    SCOPED_TRACE(fatLike ? "as FAT" : "unnamed files");
    test::TempDir dir;
    const std::string image = dir.Path("disk.d88");
    const std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
    const std::string out = dir.Path("out");
    const std::vector<std::string> put = {"put", image, text};
    dir.Write("disk.d88", OneDocumentDisk());
    const auto took = Duration([&] { StatusOf(Start(ROVAK_LWDISK_BINARY, put, "/dev/null", out, fatLike)); });
    int leftovers = 0;
    for (int round = 0; round < 30; ++round) {
      dir.Write("disk.d88", OneDocumentDisk());
      const pid_t pid = Start(ROVAK_LWDISK_BINARY, put, "/dev/null", out, fatLike);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % (took.count() + 1)));
      ::kill(-pid, SIGKILL);
      StatusOf(pid);
      while (::waitpid(-1, nullptr, 0) > 0) {
      }
      const int before = Documents(image);
      EXPECT_TRUE(before == 1 || before == 2) << round;
      leftovers += FilesIn(dir).size() > 3;
      EXPECT_EQ(StatusOf(Start(ROVAK_LWDISK_BINARY, put, "/dev/null", out, fatLike)), 0) << Text(out);
      EXPECT_EQ(Documents(image), before + 1);
      EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"disk.d88", "memo.txt", "out"})) << round;
    }
    RecordProperty(fatLike ? "leftovers as FAT" : "leftovers", leftovers);
  }
}

// No owner, no mode and no unnamed file: every writing command still writes.
TEST(FatLike, OwnerAndModeThatCannotBeKeptFailNoWrite) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", OneDocumentDisk());
  const std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  const std::string out = dir.Path("out");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(image.c_str(), 1234, 5678), 0);
  }
  const std::vector<std::vector<std::string>> commands = {
      {"put", image, text},
      {"rm", image, "1"},
      {"check", "--repair", image},
      {"format", dir.Path("new.d88")},
      {"format", "--force", image},
      {"convert", "--force", dir.Path("new.d88"), image},
  };
  for (const auto& args : commands) {
    EXPECT_EQ(StatusOf(Start(ROVAK_LWDISK_BINARY, args, "/dev/null", out, true)), 0) << args[0] << ": " << Text(out);
    EXPECT_EQ(Text(out).find("lwdisk:"), std::string::npos) << Text(out);
  }
  EXPECT_EQ(Documents(image), 0);
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // as it was made: no wider than the old
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"disk.d88", "memo.txt", "new.d88", "out"}));

  // In the test's own process: the owner refused, the mode kept, a set-ID bit dropped with the owner.
  testing::refuseOwner = true;
  ASSERT_EQ(::chmod(image.c_str(), 02640), 0);
  ReplaceFile(image, {1, 2, 3});
  testing::refuseOwner = false;
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(HardLinks, ReplacingAnImageOfOtherNamesSaysTheyKeepTheOldDisk) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", OneDocumentDisk());
  const std::string text = dir.Write("memo.txt", std::string("ab\r\n"));
  ASSERT_EQ(::link(image.c_str(), dir.Path("other.d88").c_str()), 0);
  const test::LwdiskResult r = test::Lwdisk({"put", image, text});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "lwdisk: " + image + ": its 1 other name (a hard link) keeps the old image\n");
  EXPECT_EQ(Documents(image), 2);
  EXPECT_EQ(Documents(dir.Path("other.d88")), 1);
  // Once apart, neither has another name.
  EXPECT_EQ(test::Lwdisk({"put", image, text}).err, "");
}

}  // namespace
}  // namespace rovak
