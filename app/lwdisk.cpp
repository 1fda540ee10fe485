// lwdisk: makes, lists, reads, checks and converts LANWORD floppy disk images.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "lwdisk/command.h"

namespace {
// The terminal's width as ls(1) takes it: the terminal's own, else COLUMNS,
// else 80; 0 (no width: lines are never cut) into a pipe or a file.
int TerminalColumns() {
  if (!::isatty(STDOUT_FILENO)) return 0;
  int columns = 80;
  if (const char* env = std::getenv("COLUMNS")) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    if (*env && !*end && n > 0 && n < 10000) columns = static_cast<int>(n);
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns = ws.ws_col;
  return columns;
}

// Standard input, for an operand "-": whole, or its first `most` bytes.
bool ReadStandardInput(std::string& bytes, size_t most) {
  char block[65536];
  while (bytes.size() < most) {
    const ssize_t n = ::read(STDIN_FILENO, block, std::min(sizeof block, most - bytes.size()));
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.append(block, static_cast<size_t>(n));
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  rovak::HoldEndSignalsOnceReplaced();
  rovak::TerminalCharset charset;
  try {
    charset = rovak::ChooseTerminalCharset(std::nullopt);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "lwdisk: %s\n", e.what());
    return 1;
  }
  std::string out, err;
  // On a terminal a long run says how far it is, on one line that the next replaces.
  std::function<void(const std::string&)> progress;
  if (::isatty(STDERR_FILENO))
    progress = [](const std::string& line) {
      const std::string shown = "\r" + line + "\x1b[K";
      if (::write(STDERR_FILENO, shown.data(), shown.size()) < 0) return;
    };
  int status = rovak::lwdisk::RunLwdisk(std::vector<std::string>(argv + 1, argv + argc), out, err, charset,
                                        nullptr, TerminalColumns(), ReadStandardInput, ::isatty(STDOUT_FILENO) == 1,
                                        progress);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
