// Loaded with LD_PRELOAD into a program under test, it makes every file system
// act as FAT does towards a replace: no owner and no mode can be given, and no
// unnamed file can be made.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>

namespace {
using OpenFunction = int (*)(const char*, int, ...);

int Open(const char* name, const char* path, int flags, va_list args) {
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, name))(path, flags, mode);
}
}  // namespace

extern "C" {
int fchown(int, uid_t, gid_t) {
  errno = EPERM;
  return -1;
}
int fchmod(int, mode_t) {
  errno = EPERM;
  return -1;
}
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Open("open", path, flags, args);
  va_end(args);
  return fd;
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Open("open64", path, flags, args);
  va_end(args);
  return fd;
}
}
