// Fuzz target of the lwdisk commands that write: put (new, split, over a
// document), rm and check --repair over crafted disks (fuzz/dialogue_input.h:
// the first key byte chooses the command, the second its number, the text is
// put's). It fails when a command ends with a status other than 0 or 1, when
// a control character from the disk reaches its output, when put or rm fails
// and the image has changed, when any file but the image and the text is left
// in the folder, and when an image written does not read back.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogue_input.h"
#include "image/codecs.h"
#include "lwdisk/command.h"
#include "require.h"

namespace rovak::fuzz {
namespace {

// A folder of the target's own, in memory where the system has one.
std::string Folder() {
  std::string dir = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-lwdisk-XXXXXX");
  Require(::mkdtemp(dir.data()) != nullptr, "no folder for the images");
  return dir;
}

void WriteFile(const std::string& path, const void* bytes, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Require(fd >= 0 && ::write(fd, bytes, size) == static_cast<ssize_t>(size), "cannot write the input");
  ::close(fd);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  uint8_t block[65536];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + n);
  ::close(fd);
  return bytes;
}

size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = d ? ::readdir(d) : nullptr) n += e->d_name[0] != '.';
  if (d) ::closedir(d);
  return n;
}

bool NoControls(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
    if (b == 0xC2 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) < 0xA0) return false;  // C1 in UTF-8
  }
  return true;
}

}  // namespace
}  // namespace rovak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rovak;
  using namespace rovak::fuzz;
  static const std::string dir = Folder();
  static const FixedClock clock = ClockAt(2000, 1, 1);
  const DialogueInput in = ReadDialogueInput({data, size});
  DiskImage disk = DialogueBase();
  CraftDisk(disk, in.disk);
  const std::string image = dir + "/disk.d88", text = dir + "/memo.txt";
  const std::vector<uint8_t> before = FileOf(*CodecByName("d88"), disk);
  WriteFile(image, before.data(), before.size());
  WriteFile(text, in.text.data(), in.text.size());

  const int which = in.keys.empty() ? 0 : static_cast<uint8_t>(in.keys[0]) % 5;
  const std::string number = std::to_string(in.keys.size() < 2 ? 1 : static_cast<uint8_t>(in.keys[1]) % 50);
  const std::vector<std::vector<std::string>> commands = {
      {"put", image, text},
      {"put", "--split", image, text},
      {"put", "--index", number, image, text},
      {"rm", image, number},
      {"check", "--repair", image},
  };
  std::string out, err;
  const int status = lwdisk::RunLwdisk(commands[static_cast<size_t>(which)], out, err, TerminalCharset::Utf8, &clock);
  Require(status == 0 || status == 1, "a status other than 0 or 1");
  Require(NoControls(out) && NoControls(err), "a control character reached the output");
  const std::vector<uint8_t> after = ReadFile(image);
  if (status == 1 && which < 4) Require(after == before, "a command that failed changed the image");
  Require(FilesIn(dir) == 2, "a file was left beside the image");
  if (after != before) {
    std::string lsOut, lsErr;
    const int read = lwdisk::RunLwdisk({"ls", image}, lsOut, lsErr, TerminalCharset::Utf8, &clock);
    Require(read == 0 || read == 1, "the image written does not read back");
    Require(lsErr.find("broken") == std::string::npos, "the image written is broken");
  }
  return 0;
}
