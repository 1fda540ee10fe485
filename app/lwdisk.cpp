// lwdisk: makes, lists, checks and converts LANWORD floppy disk images.
#include <clocale>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "lwdisk/command.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  rovak::TerminalCharset charset;
  try {
    charset = rovak::ChooseTerminalCharset(std::nullopt);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "lwdisk: %s\n", e.what());
    return 1;
  }
  std::string out, err;
  int status = rovak::lwdisk::RunLwdisk(std::vector<std::string>(argv + 1, argv + argc), out, err, charset);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
