// What put reads: every text before the image is locked, and no more of one
// than 45 documents could hold.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "image/codecs.h"
#include "lwdisk/command.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> OneDocumentDisk() {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}}};
  return FileOf(*CodecByName("d88"), test::LanwordImage(disk));
}

// Starts a program with its output thrown away and, when `input` is given, its
// standard input read from that file.
pid_t Start(std::vector<std::string> argv, const std::string& input = "") {
  const pid_t child = ::fork();
  if (child != 0) return child;
  if (!input.empty()) ::dup2(::open(input.c_str(), O_RDONLY), 0);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// Waits up to five seconds for `child` and gives its wait status; kills it and
// gives nothing when it has not ended by then.
std::optional<int> EndWithin5s(pid_t child) {
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

int Documents(const std::string& path) { return test::DocumentCount(Decode(ImageFormat::D88, test::ReadFile(path))); }

TEST(PutInput, ATextThatCannotBeReadIsRefusedWithTheReason) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", OneDocumentDisk());
  const std::vector<uint8_t> before = test::ReadFile(image);
  const struct {
    std::string text, says;
  } cases[] = {
      {dir.Path("none.txt"), ": cannot be opened: No such file or directory; nothing written\n"},
      {dir.Path("."), ": cannot be read: Is a directory; nothing written\n"},
  };
  for (const auto& c : cases) {
    const test::LwdiskResult r = test::Lwdisk({"put", image, c.text});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lwdisk: " + c.text + c.says);
  }
  EXPECT_EQ(test::ReadFile(image), before);
}

TEST(PutInput, ATextThatNeverEndsIsRefusedOnceMoreThan45DocumentsAreRead) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", OneDocumentDisk());
  const std::vector<uint8_t> before = test::ReadFile(image);
  // A sparse file of 64 GB takes no room.
  const std::string huge = dir.Path("huge.txt");
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(::ftruncate(fd, 64LL << 30), 0);
  ::close(fd);
  for (const std::string& text : {std::string("/dev/zero"), huge})
    for (const char* mode : {"--split", "--"}) {
      SCOPED_TRACE(text + " " + mode);
      const test::LwdiskResult r = test::Lwdisk({"put", mode, image, text});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "lwdisk: " + text + ": longer than 45 documents hold (more than 8108640 bytes); nothing written\n");
      EXPECT_EQ(test::ReadFile(image), before);
    }
  // Standard input alike: no more of it is asked for than the limit and a byte.
  size_t asked = 0;
  std::string out, err;
  EXPECT_EQ(lwdisk::RunLwdisk({"put", "--split", image, "-"}, out, err, TerminalCharset::Utf8, nullptr, 80,
                              [&](std::string& in, size_t most) {
                                asked = most;
                                in.assign(most, 'a');
                                return true;
                              }),
            1);
  EXPECT_EQ(asked, 8108641u);
  EXPECT_NE(err.find("-: longer than 45 documents hold"), std::string::npos) << err;
  // With --cut the head of it is written, as far as one document takes it.
  const test::LwdiskResult cut = test::Lwdisk({"put", "--cut", image, huge});
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(Documents(image), 2);
}

// A FIFO that no one writes yet holds up put, but not the image: another run
// writes it meanwhile, and put writes its text once it comes.
TEST(PutInput, AFifoWithoutAWriterKeepsNoLockWhileItWaits) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", OneDocumentDisk());
  const std::string fifo = dir.Path("text");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t put = Start({ROVAK_LWDISK_BINARY, "put", image, fifo});
  std::this_thread::sleep_for(100ms);
  const test::LwdiskResult rm = test::Lwdisk({"rm", image, "1"});
  EXPECT_EQ(rm.status, 0) << rm.err;
  EXPECT_EQ(Documents(image), 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_EQ(::write(writer, "ab\n", 3), 3);
  ::close(writer);
  int status = 0;
  ASSERT_EQ(::waitpid(put, &status, 0), put);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Documents(image), 1);
}

// The program opens its text before the first screen to say early that it
// cannot; a FIFO without a writer does not stop it there.
TEST(PutInput, TheProgramDoesNotWaitForAFifosWriterBeforeItsScreens) {
  test::TempDir dir;
  const std::string image = dir.Write("disk.d88", OneDocumentDisk());
  const std::string fifo = dir.Path("text");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string keys = dir.Write("keys", std::string("\x1b"));  // ESC at the drive prompt
  const std::optional<int> status = EndWithin5s(Start({ROVAK_BINARY, "--drive", "B=" + image, fifo}, keys));
  ASSERT_TRUE(status) << "the program waited for a writer";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);  // cancelled at the prompt
}

// An image that is a FIFO is refused by every command, the readers too,
// without waiting for a writer.
TEST(PutInput, AnImageThatIsAFifoIsRefusedAtOnce) {
  test::TempDir dir;
  const std::string fifo = dir.Path("disk.d88");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* command : {"ls", "info", "cat", "put"}) {
    const pid_t run = ::fork();
    if (run == 0) {
      std::vector<std::string> args = {command, fifo};
      if (std::string(command) == "put") args.push_back("/dev/null");
      const test::LwdiskResult r = test::Lwdisk(args);
      ::_exit(r.status >= 0 && r.err.find("not a regular file") != std::string::npos ? 0 : 1);
    }
    const std::optional<int> status = EndWithin5s(run);
    if (!status) {
      ADD_FAILURE() << command << " waited for a writer";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << command;
  }
}

}  // namespace
}  // namespace rovak
