#include "host/rovak_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/charset.h"
#include "base/text_encoding.h"
#include "driver/program.h"
#include "screens/run_state.h"
#include "host/cmdline.h"
#include "host/image/image_file.h"
#include "host/terminal.h"

namespace rovak {

namespace {
void Say(int fd, const std::string& text) {
  std::string line = text + "\n";
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Whether two paths name one file, links followed.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The file name stays as the user gave it, but for control characters, which
// would break the line; the mark is shown as the terminal shows it.
std::string SubstitutesLine(std::string file, size_t count) {
  for (char& c : file)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  const std::string mark = LocaleIsUtf8() ? SjisToUtf8(kSjisSubstitute) : std::string(kSjisSubstitute);
  return "rovak: " + std::to_string(count) + (count == 1 ? " character of " : " characters of ") + file +
         (count == 1 ? " has" : " have") + " no Shift-JIS form and " + (count == 1 ? "was" : "were") +
         " written as " + mark;
}
}  // namespace

int RovakMain(const std::vector<std::string>& args, int inFd, int outFd, int errFd) {
  HostCommandLine cl;
  try {
    cl = ParseHostCommandLine(args);
  } catch (const UsageError& e) {
    Say(errFd, std::string("rovak: ") + e.what() + " (see rovak --help)");
    return kExitFailed;
  }
  if (cl.help || cl.version) {
    std::string text = cl.help ? Usage() : std::string("rovak ") + ROVAK_VERSION + "\n";
    if (::write(outFd, text.data(), text.size()) < 0) return kExitFailed;
    return 0;
  }

  // One image in two drives would be two runs' worth of writes on one file.
  for (int u = 0; u < kDriveUnits; ++u)
    for (int v = u + 1; v < kDriveUnits; ++v)
      if (!cl.drive[u].empty() && !cl.drive[v].empty() && SameFile(cl.drive[u], cl.drive[v])) {
        Say(errFd, "rovak: " + cl.drive[v] + ": the image is given twice (drives " + static_cast<char>('B' + u) +
                       " and " + static_cast<char>('B' + v) + ")");
        return kExitFailed;
      }

  // Every image is opened, locked and checked before anything is drawn.
  std::array<std::unique_ptr<ImageFile>, kDriveUnits> images;
  try {
    for (int u = 0; u < kDriveUnits; ++u)
      if (!cl.drive[u].empty()) images[u] = ImageFile::Open(cl.drive[u], cl.disk[u]);
  } catch (const ImageError& e) {
    Say(errFd, std::string("rovak: ") + e.what());
    return kExitFailed;
  }

  SystemClock clock;
  TerminalConsole console(inFd, outFd);
  Run run(console, clock);
  for (int u = 0; u < kDriveUnits; ++u)
    if (images[u]) run.units[u] = &images[u]->device();
  run.textEncoding = cl.encoding;

  int status;
  try {
    status = RunProgram(run, cl.programArguments);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& e) {
    console.Restore();
    Say(errFd, std::string("rovak: ") + e.what());
    return kExitFailed;
  }
  console.Restore();
  if (status == kExitFailed) return status;  // a cancel or a disk error: the images stay as they were
  try {
    for (auto& image : images)
      if (image) image->Commit();
  } catch (const ImageError& e) {
    Say(errFd, std::string("rovak: ") + e.what());
    return kExitFailed;
  }
  if (run.textSubstitutes > 0) Say(errFd, SubstitutesLine(run.inputFileName, run.textSubstitutes));
  return status;
}

}  // namespace rovak
