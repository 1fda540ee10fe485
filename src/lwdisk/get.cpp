// lwdisk get: every document of every image as a text file, safe to run
// again: names that tell images apart, files that are whole or absent, the
// documents' dates, and a manifest of what came from where.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>

#include "base/sha256.h"
#include "image/signal_guards.h"
#include "lwdisk/commands.h"
#include "lwdisk/disk_json.h"

namespace rovak::lwdisk {

namespace {
std::string Errno() { return std::strerror(errno); }

// What get names its unfinished files: a later run removes those no run holds.
constexpr char kTempPrefix[] = ".lwdisk.";

// The image's file name without its folder and its extension.
std::string Stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "disk" : name;
}

// The stem and six hex digits of the hash of the image's whole path, links
// followed: two images of one name never share a prefix, in one run or in
// two, and one image gets the same names from wherever it is named.
std::string Prefix(const std::string& image) { return Stem(image) + "-" + Sha256Hex(FollowLinks(image)).substr(0, 6); }

std::string TwoDigits(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

std::string InFolder(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// Local midnight of the document's date, as touch -d gives it; -1 when the record holds no date.
time_t DocumentTime(const std::string& yymmdd, int thisYear) {
  const std::optional<std::string> iso = IsoDate(yymmdd, thisYear);
  if (!iso) return -1;
  std::tm t{};
  t.tm_year = std::stoi(iso->substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(iso->substr(5, 2)) - 1;
  t.tm_mday = std::stoi(iso->substr(8, 2));
  t.tm_isdst = -1;
  return std::mktime(&t);
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    at += static_cast<size_t>(n);
  }
  return true;
}

bool SameBytes(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string have(bytes.size() + 1, '\0');
  size_t got = 0;
  for (ssize_t n; got < have.size() && (n = ::read(fd, have.data() + got, have.size() - got)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == bytes.size() && have.compare(0, got, bytes) == 0;
}

// Files a batch holds open at most: well under the descriptors a process may have.
constexpr size_t kBatch = 256;

// The files of one run into one folder. Each is written whole into a file
// without a name (or, where the folder takes none, one under a name that
// tells it for get's and that it holds locked); a batch is made durable with
// one syncfs and only then named; the folder is flushed once at the end. A
// crash leaves whole files under their names, or none.
class FolderWriter {
 public:
  enum class Existing { Refuse, Replace, Skip };
  struct Done {
    std::string path;
    bool written = false, same = false;  // same: already there with these bytes
    std::string fault;                   // empty when it went well
  };

  FolderWriter(const std::string& dir, Existing existing) : dir_(dir), existing_(existing) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw Failure{dir + ": no such folder"};
    RemoveLeftovers();
  }
  ~FolderWriter() {
    for (Pending& p : pending_) Drop(p);
    ::close(fd_);
  }

  // Writes the file, to be named at the next Flush; `mtime` -1 keeps the time of writing.
  void Add(const std::string& name, const std::string& bytes, time_t mtime, std::function<void(const Done&)> then) {
    Pending p;
    p.name = name;
    p.then = std::move(then);
    p.done.path = InFolder(dir_, name);
    struct stat st {};
    if (existing_ != Existing::Replace && ::fstatat(fd_, name.c_str(), &st, 0) == 0) {
      Settle(p, bytes);
      return;
    }
    if (!held_) held_.emplace();  // till the batch is named
    p.fd = testing::noUnnamedFiles ? -1 : ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);  // the umask applies
    if (p.fd < 0) p.fd = NamedTemp(p.temp);
    if (p.fd < 0) return Fail(p, "cannot create a file in " + dir_ + ": " + Errno());
    bool ok = WriteAll(p.fd, bytes);
    if (ok && mtime >= 0) {
      const timespec times[2] = {{0, UTIME_OMIT}, {mtime, 0}};
      ok = ::futimens(p.fd, times) == 0;
    }
    if (!ok) return Fail(p, "cannot write: " + Errno());
    p.bytes = bytes;
    pending_.push_back(std::move(p));
    if (pending_.size() >= kBatch) Flush();
  }

  // Makes every file written since the last Flush durable, then names them.
  void Flush() {
    if (pending_.empty()) {
      held_.reset();
      return;
    }
    const bool durable = ::syncfs(fd_) == 0;
    const std::string why = durable ? "" : "cannot flush: " + Errno();
    for (Pending& p : pending_) {
      if (!durable) {
        Fail(p, why);
      } else if (Name(p)) {
        p.done.written = true;
        Drop(p);
        p.then(p.done);
      }
    }
    pending_.clear();
    named_ = true;
    held_.reset();
  }

  // The names made durable: the folder flushed once.
  void Finish() {
    Flush();
    if (named_) ::fsync(fd_);
  }

 private:
  struct Pending {
    std::string name;
    int fd = -1;
    std::string temp;  // the name of a file made with one; empty for one without
    std::function<void(const Done&)> then;
    Done done;
    std::string bytes;
  };

  // The file already there: left as it is when it holds the same bytes.
  void Settle(Pending& p, const std::string& bytes) {
    if (existing_ == Existing::Refuse)
      return Fail(p, "the file exists (--force replaces it, --skip-existing leaves it)");
    if (!SameBytes(p.done.path, bytes)) return Fail(p, "the file exists and differs; left as it is");
    p.done.same = true;
    p.then(p.done);
  }

  void Fail(Pending& p, const std::string& why) {
    Drop(p);
    p.done.fault = why;
    p.then(p.done);
  }

  void Drop(Pending& p) {
    if (!p.temp.empty()) ::unlinkat(fd_, p.temp.c_str(), 0);
    if (p.fd >= 0) ::close(p.fd);
    p.fd = -1;
    p.temp.clear();
  }

  std::string TempName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string name = kTempPrefix;
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
  }

  // A named file for a folder that takes no unnamed ones, locked while this run holds it.
  int NamedTemp(std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = TempName();
      const int fd = ::openat(fd_, temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::flock(fd, LOCK_EX | LOCK_NB);
        return fd;
      }
      if (errno != EEXIST) break;
    }
    temp.clear();
    return -1;
  }

  // Gives the written file its name: never over another unless asked to.
  bool Name(Pending& p) {
    const bool replace = existing_ == Existing::Replace;
    if (p.temp.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(p.fd);
      // No call links an unnamed file over a name: a replace goes through a name of get's own.
      std::string target = replace ? TempName() : p.name;
      int linked = ::linkat(AT_FDCWD, self.c_str(), fd_, target.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT) linked = ::linkat(p.fd, "", fd_, target.c_str(), AT_EMPTY_PATH);
      if (linked != 0) return NameFailed(p, errno);
      if (replace) {
        p.temp = target;
        if (::renameat(fd_, target.c_str(), fd_, p.name.c_str()) != 0) return NameFailed(p, errno);
        p.temp.clear();
      }
      return true;
    }
    if (replace) {
      if (::renameat(fd_, p.temp.c_str(), fd_, p.name.c_str()) != 0) return NameFailed(p, errno);
      p.temp.clear();
      return true;
    }
    if (::linkat(fd_, p.temp.c_str(), fd_, p.name.c_str(), 0) != 0) return NameFailed(p, errno);
    return true;  // Drop takes the temporary name away
  }

  bool NameFailed(Pending& p, int error) {
    if (error == EEXIST) {
      Drop(p);
      Settle(p, p.bytes);
    } else {
      Fail(p, std::string("cannot name the file: ") + std::strerror(error));
    }
    return false;
  }

  // Files that killed runs left: get's name, and no run holds them.
  void RemoveLeftovers() {
    const int scan = ::dup(fd_);
    DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!d) {
      if (scan >= 0) ::close(scan);
      return;
    }
    while (const dirent* e = ::readdir(d)) {
      if (std::strncmp(e->d_name, kTempPrefix, sizeof kTempPrefix - 1) != 0) continue;
      const int fd = ::openat(fd_, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat(fd_, e->d_name, 0);
      ::close(fd);
    }
    ::closedir(d);
  }

  std::string dir_;
  Existing existing_;
  int fd_ = -1;
  std::vector<Pending> pending_;
  bool named_ = false;
  // The ending signals wait while a batch is written and named; one that came
  // meanwhile takes its course after it, when every file is whole under its
  // name or gone.
  std::optional<EndSignalsHeld> held_;
};

// The image file's own digest, for the manifest's record.
std::string FileSha256(const std::string& path) {
  Sha256 h;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::vector<uint8_t> block(1 << 16);
  for (ssize_t n; (n = ::read(fd, block.data(), block.size())) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    h.Add(std::span(block.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  return h.Hex();
}

// A line that tells how far the run is, at most ten times a second, from its first second on.
class Progress {
 public:
  Progress(Output& o, size_t images) : o_(o), images_(images), start_(Clock::now()), last_(start_) {}
  ~Progress() {
    if (shown_) o_.progress("");
  }
  void Tell(size_t imagesDone, int documents, int errors) {
    if (!o_.progress) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    o_.progress("lwdisk get: " + std::to_string(imagesDone) + " of " + std::to_string(images_) + " images, " +
                std::to_string(documents) + " documents, " + std::to_string(errors) + " errors");
  }

 private:
  using Clock = std::chrono::steady_clock;
  Output& o_;
  size_t images_;
  Clock::time_point start_, last_;
  bool shown_ = false;
};
}  // namespace

int Get(const Options& opt, Output& o) {
  const TerminalCharset charset = TextCharset(opt);  // files: UTF-8 unless told
  if (opt.Has("force") && opt.Has("skip-existing")) throw UsageError{"--force and --skip-existing exclude each other"};
  const std::string dir = opt.Value("directory").value_or(".");
  const std::optional<std::string> manifest = opt.Value("manifest");
  const bool partial = opt.Has("partial"), quiet = opt.Has("quiet");
  const int thisYear = 1900 + o.clock.Now().tm_year;
  FileSizeSignalIgnored sizeLimitSaid;
  FolderWriter writer(dir, opt.Has("force")           ? FolderWriter::Existing::Replace
                           : opt.Has("skip-existing") ? FolderWriter::Existing::Skip
                                                      : FolderWriter::Existing::Refuse);
  int status = 0, written = 0, same = 0, partials = 0, errors = 0;
  std::string sums;
  std::vector<Json> records;
  auto fail = [&](const std::string& line) {
    o.err += "lwdisk: " + line + "\n";
    status = 1;
    ++errors;
  };
  Progress progress(o, opt.files.size());
  size_t imagesDone = 0;
  for (const std::string& image : opt.files) {
    try {
      auto file = OpenImage(image, opt);
      const std::string prefix = Prefix(image);
      const std::string imageSum = manifest ? FileSha256(image) : "";
      for (int k : DisksToRead(opt, *file)) {
        file->ChooseDisk(k);
        const std::string name = DiskName(*file);
        const std::string diskPrefix = file->Disks() > 1 ? prefix + "-d" + std::to_string(k) : prefix;
        DiskSession disk;
        const std::optional<Listing> v = ReadDiskListing(*file, disk, o);
        if (!v || v->verdict.kind != DiskVerdict::Kind::Lanword) {
          status = 1;
          ++errors;
          if (!v) continue;
        }
        for (const auto& d : v->documents) {
          DocumentOut text = ReadDocumentOut(disk, d, opt, charset);
          const bool cut = !text.fault.empty();
          if (cut && !(partial && text.partial)) {
            fail(name + ": " + text.fault + (text.partial ? "; not written (--partial writes what reads)" : ""));
            continue;
          }
          if (cut) {
            o.err += "lwdisk: " + name + ": " + text.fault + "; written as far as it reads\n";
            status = 1;
          }
          const int number = d.entry.storedNumber;
          const std::string fileName = diskPrefix + "-" + TwoDigits(number) + (cut ? "-partial" : "") + ".txt";
          Json record;
          if (manifest) {
            record = {{"version", kJsonVersion}, {"file", InFolder(dir, fileName)}, {"sha256", Sha256Hex(text.text)},
                      {"image", image},         {"imageSha256", imageSum},        {"disk", k},
                      {"partial", cut},         {"document", DocumentObject(d, thisYear)}};
          }
          writer.Add(fileName, text.text, DocumentTime(d.entry.date, thisYear), [&, number, name, cut,
                                                                                   record](const FolderWriter::Done& done) {
            if (!done.fault.empty()) return fail(done.path + ": " + done.fault);
            (done.same ? same : written) += 1;
            partials += cut;
            if (manifest) {
              sums += record["sha256"].get<std::string>() + "  " + done.path + "\n";
              records.push_back(record);
            }
            if (!quiet && done.written)
              o.out += done.path + ": document " + std::to_string(number) + " of " + name + "\n";
          });
        }
      }
    } catch (const Failure& e) {
      fail(e.what);
    } catch (const ImageError& e) {
      fail(e.what());
    }
    progress.Tell(++imagesDone, written + same, errors);
  }
  writer.Finish();
  if (manifest) {
    // The manifest and its record, beside each other: whole, or the ones before them.
    const size_t slash = manifest->rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : manifest->substr(0, slash);
    const std::string base = manifest->substr(slash == std::string::npos ? 0 : slash + 1);
    FolderWriter records_(folder, FolderWriter::Existing::Replace);
    std::string json = "[";
    for (size_t i = 0; i < records.size(); ++i) json += (i ? ",\n" : "\n") + OneLine(records[i]);
    json += records.empty() ? "]\n" : "\n]\n";
    auto said = [&](const FolderWriter::Done& done) {
      if (!done.fault.empty()) fail(done.path + ": " + done.fault);
    };
    records_.Add(base, sums, -1, said);
    records_.Add(base + ".json", json, -1, said);
    records_.Finish();
  }
  if (!quiet && (opt.Has("skip-existing") || partial))
    o.out += std::to_string(written) + " written, " + std::to_string(same) + " already there, " +
             std::to_string(partials) + " partial, " + std::to_string(errors) + " not written\n";
  return status;
}

namespace {
std::string About() {
  return "Writes every document of every IMAGE as a text file in DIR (default\n"
         "the current folder), named after the image, six hex digits of the hash\n"
         "of its whole path (so that two images of one name never share names)\n"
         "and the document's number: IMAGE-HHHHHH-NN.txt, IMAGE-HHHHHH-dK-NN.txt\n"
         "for disk K of a file of several. Each file is whole or absent, and\n"
         "bears the document's date. An existing file is refused unless --force\n"
         "replaces it or --skip-existing leaves it (one that differs is said).\n"
         "Only standard documents are read; a free or free-7 document, or one\n"
         "whose chain of units breaks, gets a line saying so and no file\n"
         "(--partial writes what reads, as NAME-partial.txt), and the exit\n"
         "status is 1. --manifest FILE writes FILE in sha256sum's format and\n"
         "FILE.json, a record of where each file came from. The files are UTF-8\n"
         "(--encoding sjis: the disk's Shift-JIS bytes; euc-jp).\n";
}
const OptionSpec kOptions[] = {
    {"directory", 'd', "DIR", "write the files into DIR"},
    kForceOption,
    {"skip-existing", 0, nullptr, "leave a file already there with the same text"},
    {"partial", 0, nullptr, "write a broken document as far as it reads"},
    {"manifest", 0, "FILE", "write FILE in sha256sum's format, and FILE.json"},
    {"encoding", 0, "E", "utf-8 (the default), sjis or euc-jp"},
    kWrapsOption,
    kDiskOption,
    kQuietOption,
};
}  // namespace

const CommandSpec kGetCommand{"get", "IMAGE...", "write every document as a text file", About, kOptions, 1, kAnyCount,
                              Get};

}  // namespace rovak::lwdisk
