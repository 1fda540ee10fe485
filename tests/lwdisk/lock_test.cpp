// Readers share an image, even with a writer that holds it; a writer waits for it as --wait says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "image/image_file.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Lwdisk;

TEST(ImageLocks, TwentyReadersAtOnceAllReadWhileAWriterHoldsTheImage) {
  test::TempDir dir;
  test::FixtureDisk fixture;
  fixture.documents = {{.slot = 1, .cylinders = {2}}};
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(fixture));
  const std::string expected = Lwdisk({"ls", image}).out;
  ASSERT_NE(expected, "");
  // As rovak holds it while it waits at a prompt.
  auto writer = ImageFile::Open(image);
  // The real binary, twenty at once, each telling its status after its listing.
  const std::string command = "for i in $(seq 20); do (" + std::string(ROVAK_LWDISK_BINARY) + " ls " + image +
                              " > " + dir.Path("out") + "$i 2>&1; echo $? >> " + dir.Path("out") + "$i) & done; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int i = 1; i <= 20; ++i) {
    const std::vector<uint8_t> got = test::ReadFile(dir.Path("out" + std::to_string(i)));
    EXPECT_EQ(std::string(got.begin(), got.end()), expected + "0\n") << i;
  }
}

TEST(ImageLocks, AWriterWaitsForTheHolderAsLongAsWaitSaysAndNamesIt) {
  test::TempDir dir;
  test::FixtureDisk fixture;
  fixture.documents = {{.slot = 1, .cylinders = {2}}};
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(fixture));
  auto holder = ImageFile::Open(image);
  const test::LwdiskResult refused = Lwdisk({"rm", image, "1", "--wait", "0"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "lwdisk: " + image + ": the image is in use by another run (rovak_tests, process " +
                             std::to_string(::getpid()) + ")\n");
  // Let go while the writer waits: it goes on.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.reset();
  });
  const test::LwdiskResult waited = Lwdisk({"rm", image, "1", "--wait", "30"});
  letGo.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(Lwdisk({"ls", image, "--wait", "1"}).status, 1);  // a reader has nothing to wait for
}

}  // namespace
}  // namespace rovak
