// lwdisk get's own files: whole or absent whatever ends the run, nothing of
// its own left behind, and a manifest that sha256sum checks.
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "base/sha256.h"
#include "image/image_file.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Lwdisk;

// Checks what get leaves in its output directory. It runs in this process through Lwdisk where
// results or a test switch are needed, and as the built binary where a limit or a signal must
// strike that run alone. Shelf writes copies of one image, so the text that cat gives for document
// 1 of the first is what every file compared by ExpectOnlyWholeFiles must equal. That comparison
// comes after the run has ended, for it takes any unfinished file as a failure.
std::string Text(const std::string& path) {
  const std::vector<uint8_t> b = test::ReadFile(path);
  return std::string(b.begin(), b.end());
}

// Images of three standard documents each, their units long enough to be files of some size.
std::vector<std::string> Shelf(const test::TempDir& dir, int images) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}, .units = 12},
                    {.slot = 2, .cylinders = {3}, .units = 12},
                    {.slot = 3, .cylinders = {4}, .units = 12}};
  const DiskImage image = test::LanwordImage(disk);
  std::vector<std::string> paths;
  for (int i = 0; i < images; ++i) paths.push_back(test::WriteRawImage(dir, "disk" + std::to_string(i) + ".img", image));
  return paths;
}

// Every file in `out` is one of get's names and holds a document's whole text.
void ExpectOnlyWholeFiles(const std::string& out, const std::string& whole) {
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << name;
    EXPECT_EQ(Text(e.path().string()), whole) << name;
  }
}

// popen hands the command to sh and captures standard output alone, so callers add 2>&1 to see
// errors. The exit status follows the output directly, which makes a silent success exactly
// "status 0"; if popen fails, the result is empty and meets no caller's expectation.
std::string Shell(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (p) out += "status " + std::to_string(WEXITSTATUS(::pclose(p)));
  return out;
}

TEST(GetSafety, TheManifestPassesSha256sumAndTellsWhereEachFileCameFrom) {
  test::TempDir dir;
  const std::vector<std::string> images = Shelf(dir, 2);
  std::filesystem::create_directories(dir.Path("out"));
  const test::LwdiskResult r =
      Lwdisk({"get", images[0], images[1], "-d", dir.Path("out"), "--manifest", dir.Path("out/SHA256SUMS")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Shell("sha256sum --quiet -c " + dir.Path("out/SHA256SUMS") + " 2>&1"), "status 0");
  const nlohmann::json record = nlohmann::json::parse(Text(dir.Path("out/SHA256SUMS.json")));
  // Two images of three documents each, in the order of the arguments: the last record is document
  // 3 of the second image.
  ASSERT_EQ(record.size(), 6u);
  const auto& last = record[5];
  EXPECT_EQ(last["image"], images[1]);
  EXPECT_EQ(last["imageSha256"], Sha256Hex(Text(images[1])));
  EXPECT_EQ(last["sha256"], Sha256Hex(Text(last["file"])));
  EXPECT_EQ(last["disk"], 1);
  EXPECT_EQ(last["document"]["index"], 3);
  EXPECT_EQ(last["document"]["isoDate"], "1997-12-24");
  EXPECT_EQ(last["partial"], false);
}

TEST(GetSafety, AFileSizeLimitIsSaidAndLeavesNothingHalf) {
  test::TempDir dir;
  const std::vector<std::string> images = Shelf(dir, 1);
  const std::string whole = Lwdisk({"cat", images[0], "1"}).out;
  // An empty document could be written even under a limit of zero, and the test would then prove
  // nothing.
  ASSERT_GT(whole.size(), 0u);
  std::filesystem::create_directories(dir.Path("out"));
  // No block at all: no document fits.
  const std::string said = Shell("ulimit -f 0; " + std::string(ROVAK_LWDISK_BINARY) + " get " + images[0] + " -d " +
                                 dir.Path("out") + " 2>&1");
  // Writing past the limit raises SIGXFSZ, whose default action ends the process; the message and
  // status 1 show that the run got the error instead and reported it.
  EXPECT_NE(said.find("cannot write: File too large"), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with("status 1")) << said;
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("out")));
}

// Ended by a signal at random moments: each file there is whole, and no file of get's own is left.
TEST(GetSafety, AnEndingSignalLeavesWholeFilesOrNone) {
  test::TempDir dir;
  const std::vector<std::string> images = Shelf(dir, 40);
  const std::string whole = Lwdisk({"cat", images[0], "1"}).out;
  for (int round = 0; round < 12; ++round) {
    const std::string out = dir.Path("out" + std::to_string(round));
    std::filesystem::create_directories(out);
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<const char*> args = {ROVAK_LWDISK_BINARY, "get", "-q", "-d", out.c_str()};
      for (const std::string& i : images) args.push_back(i.c_str());
      args.push_back(nullptr);
      ::execv(args[0], const_cast<char* const*>(args.data()));
      ::_exit(127);
    }
    // The wait grows from 0.5 ms in round 0 to 17 ms in round 11, so that signals fall at
    // different stages of the 120 documents. SIGKILL, sent every third round, cannot be caught, so
    // no cleanup by the run itself can help there.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 1500 * round));
    ::kill(child, round % 3 == 0 ? SIGINT : round % 3 == 1 ? SIGTERM : SIGKILL);
    // The status is not judged, since a run may finish before its signal. Waiting makes sure that
    // nothing is still being written when the directory is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    ExpectOnlyWholeFiles(out, whole);
  }
}

TEST(GetSafety, WithoutUnnamedFilesALeftoverNoRunHoldsIsRemoved) {
  test::TempDir dir;
  const std::vector<std::string> images = Shelf(dir, 1);
  const std::string whole = Lwdisk({"cat", images[0], "1"}).out;
  std::filesystem::create_directories(dir.Path("out"));
  const std::string left = dir.Write("out/.lwdisk.Ab3dE5fG", std::string("half"));
  const std::string held = dir.Write("out/.lwdisk.hEld0000", std::string("a run's"));
  const int heldFd = ::open(held.c_str(), O_RDONLY);
  // A flock lock belongs to the open file description, so it also stands against a descriptor that
  // the run opens in this same process.
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  testing::noUnnamedFiles = true;
  const test::LwdiskResult r = Lwdisk({"get", images[0], "-d", dir.Path("out"), "-q"});
  // Reset before the checks, so that later tests in this process do not run with the switch on.
  testing::noUnnamedFiles = false;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(held));
  ::close(heldFd);
  // Its leading dot would fail the check for whole files.
  std::filesystem::remove(held);
  ExpectOnlyWholeFiles(dir.Path("out"), whole);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("out")), {}), 3);
}

}  // namespace
}  // namespace rovak
