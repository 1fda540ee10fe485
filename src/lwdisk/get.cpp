// lwdisk get: every document of every image as a text file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {
std::string Errno() { return std::strerror(errno); }

// The image's file name without its folder and its extension.
std::string Stem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "disk" : name;
}

// `name`, or with _2, _3 ... behind it, whichever `taken` does not hold yet; taken then.
std::string Unique(const std::string& name, std::set<std::string>& taken) {
  std::string unique = name;
  for (int k = 2; !taken.insert(unique).second; ++k) unique = name + "_" + std::to_string(k);
  return unique;
}

std::string TwoDigits(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

std::string InFolder(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// Writes a whole new file under `path`: made beside it, flushed, then given
// the name; an existing file keeps its bytes unless `force`.
void WriteTextFile(const std::string& dir, const std::string& path, const std::string& bytes, bool force) {
  std::string temp = InFolder(dir, ".lwdisk.XXXXXX");
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw Failure{path + ": cannot create a file in " + dir + ": " + Errno()};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  for (size_t at = 0; ok && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  std::string why = ok ? "" : "cannot write: " + Errno();
  ::close(fd);
  if (ok) {
    // link() gives the name only where none is, so no file is replaced unasked.
    if ((force ? ::rename(temp.c_str(), path.c_str()) : ::link(temp.c_str(), path.c_str())) != 0)
      why = errno == EEXIST ? "the file exists (--force replaces it)" : "cannot write: " + Errno();
  }
  ::unlink(temp.c_str());  // after a rename there is no such name left
  if (!why.empty()) throw Failure{path + ": " + why};
}
}  // namespace

int Get(const Options& opt, Output& o) {
  const TerminalCharset charset = TextCharset(opt);  // files: UTF-8 unless told
  const std::string dir = opt.Value("directory").value_or(".");
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw Failure{dir + ": no such folder"};
  int status = 0;
  std::set<std::string> stems, names;
  for (const std::string& image : opt.files) {
    const std::string stem = Unique(Stem(image), stems);
    try {
      auto file = OpenImage(image, opt);
      for (int k : DisksToRead(opt, *file)) {
        file->ChooseDisk(k);
        const std::string name = DiskName(*file);
        const std::string prefix = file->Disks() > 1 ? stem + "-d" + std::to_string(k) : stem;
        DiskSession disk;
        const std::optional<Listing> v = ReadDiskListing(*file, disk, o);
        if (!v) {
          status = 1;
          continue;
        }
        for (const auto& d : v->documents) {
          DocumentOut text = ReadDocumentOut(disk, d, opt, charset);
          if (!text.fault.empty()) {
            o.err += "lwdisk: " + name + ": " + text.fault + (text.partial ? "; not written" : "") + "\n";
            status = 1;
            continue;
          }
          const std::string path =
              InFolder(dir, Unique(prefix + "-" + TwoDigits(d.entry.storedNumber), names) + ".txt");
          try {
            WriteTextFile(dir, path, text.text, opt.Has("force"));
            if (!opt.Has("quiet")) o.out += path + ": document " + std::to_string(d.entry.storedNumber) + " of " + name + "\n";
          } catch (const Failure& e) {
            o.err += "lwdisk: " + e.what + "\n";
            status = 1;
          }
        }
      }
    } catch (const Failure& e) {
      o.err += "lwdisk: " + e.what + "\n";
      status = 1;
    } catch (const ImageError& e) {
      o.err += std::string("lwdisk: ") + e.what() + "\n";
      status = 1;
    }
  }
  return status;
}

namespace {
std::string About() {
  return "Writes every document of every IMAGE as a text file in DIR (default\n"
         "the current folder) named after the image and the document's number,\n"
         "IMAGE-NN.txt (IMAGE-dK-NN.txt for disk K of a file of several; a\n"
         "second image of the same name gives IMAGE_2-NN.txt), one line each\n"
         "naming the file, in UTF-8 (--encoding sjis: the disk's Shift-JIS bytes;\n"
         "euc-jp). An existing file is left alone unless --force is given.\n"
         "Only standard documents are read; a free or free-7 document, or one\n"
         "whose chain of units breaks, gets a line saying so and no file, the\n"
         "others are written, and the exit status is 1.\n";
}
const OptionSpec kOptions[] = {
    {"directory", 'd', "DIR", "write the files into DIR"},
    kForceOption,
    {"encoding", 0, "E", "utf-8 (the default), sjis or euc-jp"},
    kWrapsOption,
    kDiskOption,
    kQuietOption,
};
}  // namespace

const CommandSpec kGetCommand{"get", "IMAGE...", "write every document as a text file", About, kOptions, 1, kAnyCount,
                              Get};

}  // namespace rovak::lwdisk
