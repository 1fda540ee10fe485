// The bare durable replace of an image file, the floor of a run's commit:
// read the file into a buffer of its size, write it to a new file beside it,
// flush that, rename it over the old one, and flush the folder.
//   durable_replace IMAGE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The C library alone, so that the floor carries no start-up of its own
// beyond the process.
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "durable_replace: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

void ReadWhole(const char* path, char** bytes, size_t* size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) Fail(path);
  *size = static_cast<size_t>(st.st_size);
  *bytes = static_cast<char*>(std::malloc(*size ? *size : 1));
  if (!*bytes) Fail(path);
  for (size_t done = 0; done < *size;) {
    ssize_t n = ::read(fd, *bytes + done, *size - done);
    if (n <= 0) Fail(path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void WriteFlushed(const char* path, const char* bytes, size_t size) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path);
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) Fail(path);
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) Fail(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: durable_replace IMAGE\n");
    return 2;
  }
  const char* path = argv[1];
  char temp[PATH_MAX], folder[PATH_MAX];
  if (std::snprintf(temp, sizeof temp, "%s.new", path) >= static_cast<int>(sizeof temp)) return 2;
  std::snprintf(folder, sizeof folder, "%s", path);
  char* slash = std::strrchr(folder, '/');
  if (!slash) std::strcpy(folder, ".");
  else slash[slash == folder ? 1 : 0] = '\0';
  char* bytes = nullptr;
  size_t size = 0;
  ReadWhole(path, &bytes, &size);
  WriteFlushed(temp, bytes, size);
  if (::rename(temp, path) != 0) Fail(path);
  int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) Fail(folder);
  ::close(dir);
  std::free(bytes);
  return 0;
}
