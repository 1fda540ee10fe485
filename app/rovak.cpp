// rovak: writes a Shift-JIS text file as a document onto a LANWORD floppy image.
#include <unistd.h>

#include <clocale>

#include "image/image_file.h"
#include "host/rovak_main.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  rovak::HoldEndSignalsOnceReplaced();
  return rovak::RovakMain(std::vector<std::string>(argv + 1, argv + argc), STDIN_FILENO, STDOUT_FILENO,
                          STDERR_FILENO);
}
