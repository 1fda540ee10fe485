/*
 * Opens a disk image under an exclusive lock, decodes it into a sector device and, on Commit,
 * writes the changes back by replacing the whole file. Open settles the real target, whether it
 * can be written and which codec reads it; the descriptor then stays open to hold the lock until
 * destruction. Commit does nothing unless a sector is marked written; otherwise the codec's
 * encoded bytes go through a temporary file and a rename.
 */
#include "host/image/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>

namespace rovak {

namespace {
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw ImageError(path + ": " + what);
}

std::string Errno() { return std::strerror(errno); }

void WriteAll(int fd, const std::vector<uint8_t>& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes: if 4096 of 10000 go out, the next call starts at
    // 4096 with 5904 left.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(path, "cannot write: " + Errno());
    done += static_cast<size_t>(n);
  }
}

std::string Directory(const std::string& path) {
  // "a/b.d88" gives "a", "/b.d88" gives "/" and a bare "b.d88" gives ".", so the result can always
  // be opened as a folder.
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

namespace {
std::vector<uint8_t> ReadAll(int fd, const std::string& path) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "cannot read: " + Errno());
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}
}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path, "cannot open: " + Errno());
  try {
    std::vector<uint8_t> bytes = ReadAll(fd, path);
    ::close(fd);
    return bytes;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

namespace {
// The ending signals wait while a file is replaced, so that an interrupted
// run leaves no stray temporary file beside the image.
class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  // A signal that arrived meanwhile is delivered here, after the rename or the cleanup; this also
  // runs when an exception leaves the scope.
  ~EndSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};
}  // namespace

void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool mustBeNew) {
  EndSignalsHeld held;
  struct stat st {};
  // mkstemp creates its file for the owner alone, so the mode is set explicitly: the old file's
  // permission bits, or 0644 for a new one.
  mode_t mode = 0644;
  if (::stat(path.c_str(), &st) == 0) {
    if (mustBeNew) Fail(path, "the file exists");
    mode = st.st_mode & 07777;
  }
  // The temporary file is in the target's own folder, because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail(path, "cannot create a file beside it: " + Errno());
  try {
    WriteAll(fd, bytes, path);
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) Fail(path, "cannot flush: " + Errno());
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first, since unlink may change errno.
    std::string e = Errno();
    ::unlink(temp.c_str());
    Fail(path, "cannot replace: " + e);
  }
  // Syncing the folder makes the rename itself durable. Failure is ignored because the new
  // contents are already in place.
  int dir = ::open(Directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::unique_ptr<ImageFile> ImageFile::Open(const std::string& path) {
  // Owned from the start, so each failure below closes the descriptor, and with it the lock,
  // through the destructor.
  std::unique_ptr<ImageFile> file(new ImageFile);
  file->path_ = path;
  // A link is followed, so that the image it names is the one replaced.
  file->target_ = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    file->target_ = real;
    std::free(real);
  }
  const std::string& target = file->target_;
  bool readOnly = false;
  file->fd_ = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  // Only a refusal of write access earns a second, read-only try; after it, errno describes that
  // later attempt.
  if (file->fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    readOnly = true;
    file->fd_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (file->fd_ < 0) {
    if (errno == ENOENT) return file;  // an empty drive: "not ready"
    Fail(path, "cannot open: " + Errno());
  }
  struct stat st {};
  if (::fstat(file->fd_, &st) != 0 || !S_ISREG(st.st_mode)) Fail(path, "not a regular file");
  // Does not wait: a second run fails at once. The lock is taken before reading, so the bytes
  // decoded are those present once it is held.
  if (::flock(file->fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) Fail(path, "the image is in use by another run");
    Fail(path, "cannot lock: " + Errno());
  }
  // The image is replaced by a new file beside it: a folder that takes no new
  // file makes the image as unwritable as a read-only file.
  if (::access(Directory(target).c_str(), W_OK) != 0) readOnly = true;
  std::vector<uint8_t> bytes = ReadAll(file->fd_, path);
  file->codec_ = DetectCodec(bytes, path);
  if (!file->codec_) Fail(path, "not a disk image of a known format (D88, IMD or raw)");
  try {
    // The codec's message lacks the path, so the catch adds it along with the format's name.
    file->image_ = std::make_unique<ImageDevice>(file->codec_->decode(bytes));
  } catch (const ImageError& e) {
    Fail(path, std::string("broken ") + file->codec_->name + " image: " + e.what());
  }
  file->image_->SetReadOnly(readOnly);
  return file;
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

SectorDevice& ImageFile::device() {
  if (image_) return *image_;
  return empty_;
}

bool ImageFile::Changed() const {
  if (!image_) return false;
  for (const auto& t : image_->image().tracks)
    for (const auto& s : t.sectors)
      if (s.written) return true;
  return false;
}

void ImageFile::Commit() {
  if (!Changed()) return;
  // Changed() is true only with an image loaded, so codec_ is set here too. Writing to target_
  // keeps a symbolic link in place.
  ReplaceFile(target_, codec_->encode(image_->image()));
}

}  // namespace rovak
