// rovak: writes a Shift-JIS text file as a document onto a LANWORD floppy image.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>

#include "driver/program.h"
#include "driver/run_state.h"
#include "host/cmdline.h"
#include "host/image/image_file.h"
#include "host/terminal.h"

using namespace rovak;

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  HostCommandLine cl;
  try {
    cl = ParseHostCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "rovak: %s (see rovak --help)\n", e.what());
    return kExitFailed;
  }
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("rovak %s\n", ROVAK_VERSION);
    return 0;
  }

  // Every image is opened, locked and checked before anything is drawn.
  std::array<std::unique_ptr<ImageFile>, kDriveUnits> images;
  try {
    for (int u = 0; u < kDriveUnits; ++u)
      if (!cl.drive[u].empty()) images[u] = ImageFile::Open(cl.drive[u]);
  } catch (const ImageError& e) {
    std::fprintf(stderr, "rovak: %s\n", e.what());
    return kExitFailed;
  }

  SystemClock clock;
  TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
  Run run(console, clock);
  for (int u = 0; u < kDriveUnits; ++u)
    if (images[u]) run.units[u] = &images[u]->device();

  int status;
  try {
    status = RunProgram(run, cl.programArguments);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& e) {
    console.Restore();
    std::fprintf(stderr, "rovak: %s\n", e.what());
    return kExitFailed;
  }
  console.Restore();
  if (status == kExitFailed) return status;  // a cancel or a disk error: the images stay as they were
  try {
    for (auto& image : images)
      if (image) image->Commit();
  } catch (const ImageError& e) {
    std::fprintf(stderr, "rovak: %s\n", e.what());
    return kExitFailed;
  }
  return status;
}
