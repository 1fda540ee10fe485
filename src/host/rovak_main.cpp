#include "host/rovak_main.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/charset.h"
#include "base/text_encoding.h"
#include "driver/program.h"
#include "convert/text_words.h"
#include "screens/run_state.h"
#include "host/cmdline.h"
#include "docdisk/verdict.h"
#include "host/ending_line.h"
#include "image/disk_look.h"
#include "image/image_file.h"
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

constexpr int kScreenRows = 24, kScreenColumns = 80;

// What keeps a run from starting, found before any screen; "" when nothing does.
std::string StartProblem(const HostCommandLine& cl, int outFd) {
  bool anyDrive = false;
  for (const std::string& d : cl.drive) anyDrive = anyDrive || !d.empty();
  if (!anyDrive) return "no floppy image given; use --drive B=IMAGE (make one with: lwdisk format IMAGE)";
  // The text is read only after the screens; a file that cannot be opened is
  // better said before them. One that fails later still gets the screen's message.
  const std::string text = InputFileName(cl.programArguments);
  // Not waiting for a writer: a FIFO that has none would hold the locked images before any screen.
  const int fd = ::open(text.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open the text file " + Plain(text) + ": " + std::strerror(errno);
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (folder) return "the text file " + Plain(text) + " is a folder";
  winsize ws{};
  if (!cl.smallTerminalOk && ::isatty(outFd) && ::ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      (ws.ws_col < kScreenColumns || ws.ws_row < kScreenRows))
    return "the terminal is " + std::to_string(ws.ws_col) + " x " + std::to_string(ws.ws_row) +
           ", the screens need 80 x 24; enlarge it, or give --small-terminal-ok to go on";
  return "";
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

  TerminalCharset charset;
  try {
    charset = ChooseTerminalCharset(cl.charset);
  } catch (const std::invalid_argument& e) {
    Say(errFd, std::string("rovak: ") + e.what() + " (see rovak --help)");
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
  if (std::string problem = StartProblem(cl, outFd); !problem.empty()) {
    Say(errFd, "rovak: " + problem);
    return kExitFailed;
  }

  SystemClock clock;
  TerminalConsole console(inFd, outFd, charset);
  Run run(console, clock);
  for (int u = 0; u < kDriveUnits; ++u)
    if (images[u]) run.units[u] = &images[u]->device();
  run.textEncoding = cl.encoding;

  int status;
  RunReport report;
  try {
    status = RunProgram(run, cl.programArguments, report);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& e) {
    console.Restore();
    Say(errFd, std::string("rovak: ") + e.what());
    return kExitFailed;
  }
  console.Restore();
  // The line that says how the run ended, once the screen is given back.
  auto sayEnding = [&] {
    std::array<DriveImage, kDriveUnits> drives;
    for (int u = 0; u < kDriveUnits; ++u) {
      drives[u].path = cl.drive[u];
      drives[u].disk = cl.disk[u];
    }
    // Only a refused write asks whether the image itself is write-protected.
    if (report.end == RunReport::End::DiskError && report.failed.driveUnit < kDriveUnits) {
      const int u = report.failed.driveUnit;
      ImageDevice* device = images[u] ? images[u]->image() : nullptr;
      if (device && device->image().writeProtected && images[u]->codec()->protectMark)
        drives[u].protectedBy = images[u]->codec();
      // A disk that is not LANWORD's, or whose tables are damaged, is said as such.
      if (device) {
        DiskSession disk;
        disk.device = &images[u]->device();
        const DiskVerdict verdict = JudgeDisk(disk, [&] { return LooksLike(device->image()); });
        if (verdict.kind != DiskVerdict::Kind::Lanword) drives[u].verdict = VerdictWords(verdict);
      }
    }
    Say(errFd, EndingLine(report, run.inputFileName, drives, console.KeysRanOut(), charset));
  };
  if (status == kExitFailed) {  // a cancel or a disk error: the images stay as they were
    sayEnding();
    return status;
  }
  try {
    for (auto& image : images)
      if (image)
        if (const std::string note = OtherNamesNote(image->path(), image->Commit()); !note.empty())
          Say(errFd, "rovak: " + note);
  } catch (const ImageError& e) {
    Say(errFd, std::string("rovak: ") + e.what());
    return kExitFailed;
  }
  if (const std::string doubt = NotSjisWords(Plain(run.inputFileName), report.text); !doubt.empty())
    Say(errFd, "rovak: warning: " + doubt);
  sayEnding();
  return status;
}

}  // namespace rovak
