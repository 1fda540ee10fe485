// lwdisk: makes, lists, checks and converts LANWORD floppy disk images.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lwdisk/command.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::string out, err;
  int status = rovak::lwdisk::RunLwdisk(std::vector<std::string>(argv + 1, argv + argc), out, err, utf8);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
