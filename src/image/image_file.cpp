#include "image/image_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>

#include "image/signal_guards.h"

namespace rovak {

namespace {
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw ImageError(path + ": " + what);
}

std::string Errno() { return std::strerror(errno); }

std::string Directory(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

namespace {
// The whole file in one buffer of its size, read in one call. The buffer's
// pages are made present together first: taken one fault at a time they cost
// more than the read itself.
std::vector<uint8_t> ReadAll(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(path, "cannot read: " + Errno());
  const size_t size = static_cast<size_t>(st.st_size);
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes.data()) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes.data()) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // a hint only
  bytes.resize(size);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "cannot read: " + Errno());
    if (n == 0) break;  // shorter than it said
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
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
bool gHoldAfterReplace = false;

// The ending signals wait while a file is replaced, and one that came
// meanwhile is answered after it by the run ending as what it is: finished
// when the file was replaced (it then no longer ends anything), cancelled when
// it was not (the signal takes its course).
class ReplaceSignalsHeld {
 public:
  void Finished() { finished_ = true; }
  ~ReplaceSignalsHeld() {
    if (finished_ && gHoldAfterReplace) {
      held_.KeepHeld();  // they wait till the program ends
      return;
    }
    if (finished_) {
      sigset_t pending;
      ::sigpending(&pending);
      for (int sig : kEndSignals) {
        if (!sigismember(&pending, sig) || held_.HeldBefore(sig)) continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        const timespec now{};
        ::sigtimedwait(&one, nullptr, &now);
      }
    }
  }

 private:
  EndSignalsHeld held_;
  bool finished_ = false;
};

// The new file takes the owner, group and mode of the one it replaces, as far
// as the file system and this user let it: FAT keeps no owner, and another
// user's owner is not ours to give. None of that fails the write; the new file
// starts at 0600, so a mode that cannot be given leaves it no wider than the
// old, and set-ID bits go with an owner that could not be kept.
void KeepIdentity(int fd, const struct stat* old) {
  if (!old) {
    ::fchmod(fd, 0644);
    return;
  }
  mode_t mode = old->st_mode & 07777;
  if (testing::refuseOwner || ::fchown(fd, old->st_uid, old->st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (testing::refuseOwner || ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISGID);
  }
  ::fchmod(fd, mode);
}

void Fill(int fd, const NewFile& bytes, const ImageSource* from, const struct stat* old, const std::string& path) {
  bytes.WriteTo(fd, from, path);
  KeepIdentity(fd, old);
  if (::fsync(fd) != 0) Fail(path, "cannot flush: " + Errno());
  if (testing::duringReplace) testing::duringReplace();
}

// Linking the new file in as `temp` and renaming it over the image, with
// every name made beforehand: the child that does it only calls the system.
struct LinkAndRenameJob {
  int fd;
  const char* self;  // the file through /proc
  const char* temp;
  const char* path;
};

// Gives an unnamed file a name; false with errno set when it cannot.
bool LinkUnnamed(int fd, const char* self, const char* name) {
  if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;  // ENOENT: no /proc here; the descriptor itself may do
  return ::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
}

std::string ProcSelfFd(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool LinkUnnamed(int fd, const std::string& name) { return LinkUnnamed(fd, ProcSelfFd(fd).c_str(), name.c_str()); }

// The new file's name while it is renamed over the image: the image's name,
// the program's mark and six letters. The name tells a run that finds one that
// it is a new image a killed run left; the lock its maker holds on it while it
// lives tells it whether that run is gone.
constexpr char kTempMark[] = ".rovak-";
constexpr size_t kTempLetters = 6;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string TempName(const std::string& path) {
  std::random_device random;
  std::string name = path + kTempMark;
  for (size_t i = 0; i < kTempLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether `name` is a temporary name of the image whose name with the mark is `head`.
bool IsTempName(std::string_view name, std::string_view head) {
  return name.size() == head.size() + kTempLetters && name.starts_with(head) &&
         name.find_first_not_of(kLetters, head.size()) == std::string_view::npos;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The new images that runs killed in a replace left beside `path`: each has
// its temporary name, one link, and no lock, since its maker is gone. The
// caller holds the image's lock, so no run is making one now but this one.
void RemoveLeftovers(const std::string& path) {
  DIR* dir = ::opendir(Directory(path).c_str());
  if (!dir) return;
  const std::string head = BaseName(path) + kTempMark;
  while (const dirent* e = ::readdir(dir)) {
    if (!IsTempName(e->d_name, head)) continue;
    const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(::dirfd(dir), e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, now))
      ::unlinkat(::dirfd(dir), e->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// How the link and the rename ended: 0, the errno of the link, or
// kRenameFailed plus the errno of the rename.
constexpr int kRenameFailed = 128;
int LinkAndRename(void* arg) {
  const auto& job = *static_cast<const LinkAndRenameJob*>(arg);
  if (!LinkUnnamed(job.fd, job.self, job.temp)) return errno < kRenameFailed ? errno : EIO;
  if (::rename(job.temp, job.path) == 0) return 0;
  int e = errno;
  ::unlink(job.temp);
  return kRenameFailed + (e < kRenameFailed ? e : EIO);
}

// No call links an unnamed file over an existing name, so the new file has a
// name of its own between the link and the rename. Both are done by a child
// process: a kill of this one alone cannot fall between them (a kill of the
// whole group can, and the next run removes what it leaves). The child shares
// this one's memory and runs on a small stack of its own while this one waits
// (copying the page tables for it would cost more than the rest of the
// replace). It does not share the descriptors too, which would save a little
// more: no memory debugger could run the program then. -1 when the child
// ended otherwise.
int LinkAndRenameApart(int fd, const std::string& temp, const std::string& path) {
  const std::string self = ProcSelfFd(fd);
  LinkAndRenameJob job{fd, self.c_str(), temp.c_str(), path.c_str()};
  constexpr size_t kChildStack = 64 * 1024;
  void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return LinkAndRename(&job);
  // The child runs where this one runs, so that neither has to wake the other
  // on another processor: in a virtual machine that costs more than the rest.
  cpu_set_t allowed, here;
  bool pinned = false;
  if (const int cpu = ::sched_getcpu(); cpu >= 0 && cpu < CPU_SETSIZE && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    CPU_ZERO(&here);
    CPU_SET(cpu, &here);
    pinned = ::sched_setaffinity(0, sizeof here, &here) == 0;
  }
  pid_t child = ::clone(LinkAndRename, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
  if (pinned) ::sched_setaffinity(0, sizeof allowed, &allowed);
  int ended = -1;
  if (child < 0) {
    ended = LinkAndRename(&job);
  } else {
    int status = 0, waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == child && WIFEXITED(status)) ended = WEXITSTATUS(status);
  }
  ::munmap(stack, kChildStack);
  return ended;
}

struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

// Where the folder takes unnamed files, the new image has no name until it
// is complete and flushed: a run killed before that leaves nothing behind.
// Returns false, having left nothing, when unnamed files cannot be made or
// linked in here. Closing comes after the link, when the flush has already
// answered for every byte.
bool ReplaceThroughUnnamed(const std::string& path, const NewFile& bytes, const ImageSource* from,
                           const struct stat* old) {
  if (testing::noUnnamedFiles) return false;
  int fd = ::open(Directory(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  Closer closer{fd};
  ::flock(fd, LOCK_EX | LOCK_NB);  // held while the file may have its temporary name
  Fill(fd, bytes, from, old, path);
  if (!old) {
    // A new file is linked in under its own name, which fails if one appeared meanwhile.
    if (LinkUnnamed(fd, path)) return true;
    if (errno == EEXIST) Fail(path, "the file exists");
    if (errno == ENOENT || errno == EPERM) return false;
    Fail(path, "cannot create: " + Errno());
  }
  struct stat mine {}, now {};
  if (::fstat(fd, &mine) != 0) Fail(path, "cannot replace: " + Errno());
  for (int attempt = 0;; ++attempt) {
    std::string temp = TempName(path);
    int ended = LinkAndRenameApart(fd, temp, path);
    if (ended == 0) return true;
    if (ended == EEXIST && attempt < 100) continue;
    // Whatever the child got to, the new file keeps no name but the image's.
    if (::stat(path.c_str(), &now) == 0 && SameFile(now, mine)) return true;
    if (::stat(temp.c_str(), &now) == 0 && SameFile(now, mine)) ::unlink(temp.c_str());
    if (ended == ENOENT || ended == EPERM) return false;
    if (ended < 0) Fail(path, "cannot replace: the rename did not finish");
    if (ended >= kRenameFailed) Fail(path, std::string("cannot replace: ") + std::strerror(ended - kRenameFailed));
    Fail(path, std::string("cannot create a file beside it: ") + std::strerror(ended));
  }
}

// A new file under a temporary name, locked while this run lives; -1 with
// errno when none can be made. A run that took the name for a leftover
// between its making and its lock has removed it: another name is taken then.
int CreateTemp(std::string& temp, const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempName(path);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK) return fd;  // a file system without locks: nothing to prove
    struct stat mine {}, now {};
    if (locked && ::fstat(fd, &mine) == 0 && ::stat(temp.c_str(), &now) == 0 && SameFile(mine, now)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Elsewhere a named new file, which every way out of here removes but a
// kill; the next run removes what a kill leaves. It stays open, and locked,
// until it has the image's name.
void ReplaceThroughNamed(const std::string& path, const NewFile& bytes, const ImageSource* from,
                         const struct stat* old) {
  std::string temp;
  const int fd = CreateTemp(temp, path);
  if (fd < 0) Fail(path, "cannot create a file beside it: " + Errno());
  Closer closer{fd};
  try {
    Fill(fd, bytes, from, old, path);
    if (!old) {
      if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) Fail(path, "the file exists");
        if (errno != EINVAL || ::rename(temp.c_str(), path.c_str()) != 0) Fail(path, "cannot create: " + Errno());
      }
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
      Fail(path, "cannot replace: " + Errno());
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}
}  // namespace

std::string OtherNamesNote(const std::string& shown, const Replaced& replaced) {
  const unsigned n = replaced.otherNames;
  if (n == 0) return "";
  return shown + ": its " + std::to_string(n) + (n == 1 ? " other name (a hard link) keeps" : " other names (hard links) keep") +
         " the old image";
}

void HoldEndSignalsOnceReplaced() { gHoldAfterReplace = true; }

Replaced ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool mustBeNew) {
  NewFile file;
  file.Add(bytes);
  return ReplaceFile(path, file, nullptr, mustBeNew);
}

Replaced ReplaceFile(const std::string& path, const NewFile& bytes, const ImageSource* from, bool mustBeNew) {
  ReplaceSignalsHeld held;
  FileSizeSignalIgnored sizeLimitReported;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && mustBeNew) Fail(path, "the file exists");
  const struct stat* old = exists ? &st : nullptr;
  RemoveLeftovers(path);
  if (!ReplaceThroughUnnamed(path, bytes, from, old)) ReplaceThroughNamed(path, bytes, from, old);
  int dir = ::open(Directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  held.Finished();
  Replaced replaced;
  if (exists && st.st_nlink > 1) replaced.otherNames = static_cast<unsigned>(st.st_nlink - 1);
  return replaced;
}

std::string FollowLinks(const std::string& path) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

std::string LockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "";
  // /proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; the waiting ones carry "->".
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return "";
  std::string holder;
  char line[256];
  while (holder.empty() && std::fgets(line, sizeof line, locks)) {
    char kind[16], mode[16], access[16], place[64];
    long pid = 0;
    if (std::strstr(line, "->") ||
        std::sscanf(line, "%*s %15s %15s %15s %ld %63s", kind, mode, access, &pid, place) != 5 ||
        std::strcmp(place, file) != 0 || pid <= 0)
      continue;
    std::string name;
    if (FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
      char text[64] = {};
      if (std::fgets(text, sizeof text, comm)) name = text;
      std::fclose(comm);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    holder = (name.empty() ? "" : name + ", ") + "process " + std::to_string(pid);
  }
  std::fclose(locks);
  return holder;
}

namespace {
// flock, retried until it is had or `waitSeconds` have passed; false with
// EWOULDBLOCK when another holds it still.
bool LockWaiting(int fd, int how, int waitSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  for (auto pause = std::chrono::milliseconds(2);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(pause);
  }
}
}  // namespace

LockedFile OpenLocked(const std::string& file, const std::string& shown, ImageLock lock) {
  // Each turn meets a file that another run replaced after this one opened it.
  for (int attempt = 0;; ++attempt) {
    LockedFile locked;
    locked.readOnly = lock.shared;
    // O_NONBLOCK until the file is known to be a regular one: a reader's open
    // of a FIFO with no writer would wait for ever.
    locked.fd = lock.shared ? -1 : ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (lock.shared || (locked.fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))) {
      locked.readOnly = true;
      locked.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (locked.fd < 0) {
      if (errno == ENOENT) return locked;
      Fail(shown, "cannot open: " + Errno());
    }
    try {
      struct stat st {};
      if (::fstat(locked.fd, &st) != 0 || !S_ISREG(st.st_mode)) Fail(shown, "not a regular file");
      ::fcntl(locked.fd, F_SETFL, ::fcntl(locked.fd, F_GETFL) & ~O_NONBLOCK);
      if (testing::pauseBeforeLock) testing::pauseBeforeLock();
      if (!LockWaiting(locked.fd, lock.shared ? LOCK_SH : LOCK_EX, lock.shared ? 0 : lock.waitSeconds)) {
        if (errno != EWOULDBLOCK) Fail(shown, "cannot lock: " + Errno());
        if (lock.shared) return locked;  // a writer holds it: read as it is
        const std::string holder = LockHolder(locked.fd);
        Fail(shown, "the image is in use by another run" + (holder.empty() ? "" : " (" + holder + ")"));
      }
      // The run that held the lock may have renamed a new file over this one.
      struct stat now {};
      if (::stat(file.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return locked;
      if (attempt == 100) Fail(shown, "the image keeps being replaced");
    } catch (...) {
      ::close(locked.fd);
      throw;
    }
    ::close(locked.fd);
  }
}

std::unique_ptr<ImageFile> ImageFile::Open(const std::string& path, int disk, ImageLock lock) {
  std::unique_ptr<ImageFile> file(new ImageFile);
  file->path_ = path;
  file->disk_ = disk;
  // A link is followed, so that the image it names is the one replaced.
  file->target_ = FollowLinks(path);
  const std::string& target = file->target_;
  LockedFile locked = OpenLocked(target, path, lock);
  if (locked.fd < 0) {  // an empty drive: "not ready"
    file->loaded_ = true;
    return file;
  }
  file->fd_ = locked.fd;
  bool& readOnly = file->readOnly_;
  readOnly = locked.readOnly;
  // Refused before it is read: no image of these disks comes near this size.
  struct stat st {};
  if (::fstat(file->fd_, &st) != 0) Fail(path, "cannot read: " + Errno());
  if (st.st_size > kMaxImageFileSize)
    Fail(path, "too large for a disk image (" + std::to_string(st.st_size) + " bytes; at most " +
                   std::to_string(kMaxImageFileSize) + ")");
  // The image is replaced by a new file beside it: a folder that takes no new
  // file makes the image as unwritable as a read-only file.
  if (::access(Directory(target).c_str(), W_OK) != 0) readOnly = true;
  return file;
}

void ImageFile::Load() {
  if (loaded_) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(path_, "cannot read: " + Errno());
  source_ = FileSource(fd_, static_cast<uint64_t>(st.st_size));
  try {
    codec_ = DetectCodec(*source_, path_);
  } catch (const ImageError& e) {
    Fail(path_, e.what());
  }
  if (!codec_) Fail(path_, "not a disk image of a known format (" + FormatTitles() + ")");
  disks_ = Broken([&] { return codec_->disks(*source_); });
  Decode();
  loaded_ = true;
}

void ImageFile::Decode() {
  if (disk_ < 1 || disk_ > disks_)
    Fail(path_, "there is no disk " + std::to_string(disk_) + " in it: it holds " + std::to_string(disks_) +
                    (disks_ == 1 ? " disk" : " disks"));
  image_ = std::make_unique<ImageDevice>(Broken([&] { return codec_->open(source_, disk_); }));
  image_->SetReadOnly(readOnly_);
  protectedAtOpen_ = image_->image().writeProtected;
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

const ImageCodec* ImageFile::codec() {
  Load();
  return codec_;
}

ImageDevice* ImageFile::image() {
  Load();
  return image_.get();
}

void ImageFile::ReadEveryTrack() {
  if (ImageDevice* device = image()) Broken([&] { device->image().LoadAll(); });
}

int ImageFile::Disks() {
  Load();
  return disks_;
}

void ImageFile::ChooseDisk(int disk) {
  if (disk == disk_) return;
  if (Changed()) Fail(path_, "a disk is written; another cannot be chosen");
  disk_ = disk;
  if (!image_) return;  // not read yet, or no file
  image_.reset();
  loaded_ = false;  // read again if this disk is refused
  Decode();
  loaded_ = true;
}

uint8_t ImageFile::Drive::Read(const SectorAddress& at, Density density, std::span<uint8_t> data) {
  ImageDevice* image = file_.image();
  return image ? file_.Broken([&] { return image->Read(at, density, data); }) : file_.empty_.Read(at, density, data);
}

uint8_t ImageFile::Drive::Write(const SectorAddress& at, Density density, std::span<const uint8_t> data) {
  ImageDevice* image = file_.image();
  return image ? file_.Broken([&] { return image->Write(at, density, data); }) : file_.empty_.Write(at, density, data);
}

bool ImageFile::Changed() const {
  // Not read, or no file: nothing changed. A mark set or cleared is a change of its own.
  return image_ && (image_->image().Written() || image_->image().writeProtected != protectedAtOpen_);
}

Replaced ImageFile::Commit() {
  if (!Changed()) return {};
  const NewFile bytes = Broken([&] { return codec_->encode(image_->image()); });
  return ReplaceFile(target_, bytes, source_.get());
}

}  // namespace rovak
