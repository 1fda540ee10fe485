#include "lwdisk/command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/charset.h"
#include "host/image/image_file.h"
#include "lwdisk/lanword_disk.h"

namespace rovak::lwdisk {

const char* const kUsage =
    "Usage: lwdisk COMMAND IMAGE... [OPTION]...\n"
    "Makes, lists, checks and converts LANWORD floppy disk images (D88, IMD or raw).\n"
    "\n"
    "  lwdisk format IMAGE [--type d88|imd|raw] [--name NAME] [--force]\n"
    "      Makes a blank LANWORD disk: the volume NAME (up to 4 single-byte\n"
    "      characters, default DISK), no documents, every document cylinder free.\n"
    "      rovak reads and writes it; it is meant for trying rovak out and for\n"
    "      tests. The type follows IMAGE's extension (.d88, .imd, .img), else d88.\n"
    "      An existing file is left alone unless --force is given.\n"
    "  lwdisk ls IMAGE [--json]\n"
    "      Lists the volume name, the document count and each document: index\n"
    "      number, id, paper, kind, pages, date, cylinders and title.\n"
    "  lwdisk check IMAGE\n"
    "      Checks the disk's tables against each other: the document count\n"
    "      against the index, the cylinder map against each document's units,\n"
    "      the unit headers and chains, cylinders owned twice. Exit status 0\n"
    "      when they agree, 1 with one line for each fault.\n"
    "  lwdisk convert IN OUT [--type d88|imd|raw] [--force]\n"
    "      Writes the image IN as OUT in another format (by --type, else by\n"
    "      OUT's extension) with every sector's data the same; refuses when the\n"
    "      format cannot hold a sector as it is.\n"
    "  lwdisk --help, lwdisk --version\n";

namespace {

struct UsageError {
  std::string what;
};

struct Failure {
  std::string what;
};

struct Options {
  std::string command;
  std::vector<std::string> files;
  std::optional<std::string> type, name;
  bool force = false, json = false;
};

Options Parse(const std::vector<std::string>& args) {
  Options o;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw UsageError{std::string(option) + " needs a value"};
      return args[++i];
    };
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (a == "--type" || a == "--name")) {
      (a == "--type" ? o.type : o.name) = value(a.c_str());
    } else if (!optionsEnd && a == "--force") {
      o.force = true;
    } else if (!optionsEnd && a == "--json") {
      o.json = true;
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option " + a};
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.files.push_back(a);
    }
  }
  return o;
}

void Allow(const Options& o, size_t files, bool type, bool name, bool force, bool json) {
  if (o.files.size() != files)
    throw UsageError{o.command + " takes " + std::to_string(files) + (files == 1 ? " image" : " images")};
  if ((o.type && !type) || (o.name && !name) || (o.force && !force) || (o.json && !json))
    throw UsageError{"an option that " + o.command + " does not take"};
}

const ImageCodec& TargetCodec(const Options& o, const std::string& path, bool required) {
  if (o.type) {
    if (const ImageCodec* c = CodecByName(*o.type)) return *c;
    throw UsageError{"unknown type " + *o.type + " (d88, imd or raw)"};
  }
  for (const auto& c : ImageCodecs()) {
    std::string ext = c.extension;
    if (path.size() >= ext.size() &&
        std::equal(ext.begin(), ext.end(), path.end() - ext.size(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return c;
  }
  if (required) throw UsageError{"say the type of " + path + " with --type d88, imd or raw"};
  return *CodecByName("d88");
}

// An image that a run may hold is locked before it is replaced.
class ExistingLock {
 public:
  explicit ExistingLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      throw Failure{path + ": the image is in use by another run"};
    }
  }
  ~ExistingLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

void Write(const std::string& path, const std::vector<uint8_t>& bytes, bool force) {
  struct stat st {};
  if (!force && ::stat(path.c_str(), &st) == 0) throw Failure{path + ": the file exists (--force replaces it)"};
  ExistingLock lock(path);
  ReplaceFile(path, bytes, !force);
}

std::unique_ptr<ImageFile> OpenImage(const std::string& path) {
  auto file = ImageFile::Open(path);
  if (!file->image()) throw Failure{path + ": no such file"};
  return file;
}

std::string Shown(const std::string& sjis, bool utf8) {
  std::string s = PrintableSjis(sjis);
  return utf8 ? SjisToUtf8(s) : s;
}

// Trailing blanks (full-width, single-byte, NUL) of a fixed-width field cut off.
std::string Trimmed(std::string s) {
  for (;;) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
      s.pop_back();
    } else if (s.size() >= 2 && static_cast<uint8_t>(s[s.size() - 2]) == 0x81 && static_cast<uint8_t>(s.back()) == 0x40) {
      s.resize(s.size() - 2);
    } else {
      return s;
    }
  }
}

std::string Cylinders(const DocumentInfo& d, const char* separator) {
  std::string s;
  for (size_t i = 0; i < d.cylinders.size(); ++i) s += (i ? separator : "") + std::to_string(d.cylinders[i]);
  return s;
}

std::string Padded(std::string s, size_t width, bool right = false) {
  if (s.size() < width) s.insert(right ? 0 : s.size(), width - s.size(), ' ');
  return s;
}

const char* KindName(DocumentKind k) {
  return k == DocumentKind::Free ? "free" : k == DocumentKind::Free7 ? "free-7" : "standard";
}

std::string Json(const std::string& utf8) {
  std::string s = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

int List(const Options& o, std::string& out, bool utf8) {
  auto file = OpenImage(o.files[0]);
  DiskReader reader(file->device());
  VolumeInfo v;
  try {
    v = ReadVolume(reader);
  } catch (const SectorError& e) {
    throw Failure{o.files[0] + ": " + e.what()};
  }
  if (o.json) {
    // JSON is UTF-8 whatever the terminal takes.
    out += "{\"volume\": " + Json(Shown(v.name, true)) + ", \"documentCount\": " + std::to_string(v.documentCount) +
           ", \"documents\": [";
    for (size_t i = 0; i < v.documents.size(); ++i) {
      const DocumentInfo& d = v.documents[i];
      out += std::string(i ? "," : "") + "\n  {\"index\": " + std::to_string(d.indexNumber) +
             ", \"slot\": " + std::to_string(d.slot) + ", \"id\": " + Json(Shown(d.id, true)) +
             ", \"title\": " + Json(Shown(Trimmed(d.title), true)) + ", \"paper\": " + Json(Shown(d.paper, true)) +
             ", \"kind\": \"" + KindName(d.kind) + "\", \"kindText\": " +
             Json(Shown(Sjis(lw::Kind(d.kind).text), true)) +
             ", \"pages\": " + (d.pages < 0 ? "null" : std::to_string(d.pages)) +
             ", \"date\": " + Json(Shown(d.date, true)) + ", \"cylinders\": [" + Cylinders(d, ", ") + "]}";
    }
    out += v.documents.empty() ? "]}\n" : "\n]}\n";
    return 0;
  }
  out += "Volume     " + Shown(v.name, utf8) + "\n";
  out += "Documents  " + std::to_string(v.documentCount) + "\n";
  if (v.documents.empty()) return 0;
  size_t cylinderWidth = 9;
  for (const auto& d : v.documents) cylinderWidth = std::max(cylinderWidth, Cylinders(d, ",").size());
  out += "\n No  Id          Paper   Kind  Pages  Date    " + Padded("Cylinders", cylinderWidth) + "  Title\n";
  for (const auto& d : v.documents) {
    // Widths count Shift-JIS bytes, the columns a terminal gives them.
    std::string paper = PrintableSjis(d.paper);
    out += Padded(std::to_string(d.indexNumber), 3, true) + "  " + Shown(d.id, utf8) + "  " +
           (utf8 ? SjisToUtf8(paper) : paper) + std::string(paper.size() < 6 ? 6 - paper.size() : 0, ' ') + "  " +
           Shown(Sjis(lw::Kind(d.kind).text), utf8) + "  " +
           Padded(d.pages < 0 ? "?" : std::to_string(d.pages), 5, true) + "  " + Shown(d.date, utf8) + "  " +
           Padded(Cylinders(d, ","), cylinderWidth) + "  " + Shown(Trimmed(d.title), utf8) + "\n";
  }
  return 0;
}

int Check(const Options& o, std::string& out) {
  auto file = OpenImage(o.files[0]);
  DiskReader reader(file->device());
  std::vector<std::string> faults = CheckDisk(reader);
  for (const auto& f : faults) out += o.files[0] + ": " + f + "\n";
  if (faults.empty()) out += o.files[0] + ": the tables agree\n";
  return faults.empty() ? 0 : 1;
}

int Format(const Options& o, std::string& out) {
  const std::string& path = o.files[0];
  const ImageCodec& codec = TargetCodec(o, path, false);
  std::string name = FileNameToSjis(o.name.value_or("DISK"));
  if (name.empty() || name.size() > static_cast<size_t>(lw::volume::kNameSize) ||
      PrintableSjis(name) != name || std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<uint8_t>(c) >= 0x80 && !(static_cast<uint8_t>(c) >= 0xA1 && static_cast<uint8_t>(c) <= 0xDF);
      }))
    throw UsageError{"the volume name is 1 to 4 single-byte characters"};
  Write(path, codec.encode(BlankDisk(name)), o.force);
  out += path + ": a blank LANWORD disk (" + codec.name + ")\n";
  return 0;
}

// What a read of the sector answers, for comparing formats that record marks differently.
uint8_t ReadStatus(const ImageSector& s) {
  return s.status != status::kOk ? s.status : s.deleted ? status::kOkDeletedMark : status::kOk;
}

std::string StatusText(uint8_t status) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", status);
  return s;
}

std::string SectorName(const ImageTrack& t, const ImageSector& s) {
  return "track " + std::to_string(t.cylinder) + "." + std::to_string(t.head) + " sector " + std::to_string(s.r);
}

int Convert(const Options& o, std::string& out) {
  const std::string &in = o.files[0], &to = o.files[1];
  const ImageCodec& codec = TargetCodec(o, to, true);
  struct stat a {}, b {};
  if (::stat(in.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    throw Failure{to + ": the same file as " + in};
  auto file = OpenImage(in);
  DiskImage image = file->image()->image();
  image.original.clear();  // a fresh file in the new format
  std::vector<uint8_t> bytes;
  DiskImage back;
  try {
    bytes = codec.encode(image);
    back = codec.decode(bytes);
  } catch (const ImageError& e) {
    throw Failure{to + ": " + codec.name + " cannot hold this image: " + e.what()};
  }
  // Every sector of IN must read the same from OUT.
  for (const auto& t : image.tracks) {
    const ImageTrack* u = FindTrack(back, t.cylinder, t.head);
    std::vector<bool> taken(u ? u->sectors.size() : 0);
    for (const auto& s : t.sectors) {
      bool kept = false;
      for (size_t i = 0; u && i < u->sectors.size() && !kept; ++i) {
        const ImageSector& x = u->sectors[i];
        if (taken[i] || x.c != s.c || x.h != s.h || x.r != s.r || x.n != s.n || x.density != s.density) continue;
        taken[i] = true;
        if (x.data != s.data || ReadStatus(x) != ReadStatus(s))
          throw Failure{to + ": " + codec.name + " cannot hold " + SectorName(t, s) + " as it is (status " +
                        StatusText(ReadStatus(s)) + ", " + std::to_string(s.data.size()) + " bytes)"};
        kept = true;
      }
      if (!kept) throw Failure{to + ": " + codec.name + " has no place for " + SectorName(t, s)};
    }
  }
  Write(to, bytes, o.force);
  out += to + ": " + in + " as " + codec.name + "\n";
  return 0;
}

}  // namespace

int RunLwdisk(const std::vector<std::string>& args, std::string& out, std::string& err, bool utf8) {
  try {
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
      out += kUsage;
      return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
      out += std::string("lwdisk ") + ROVAK_VERSION + "\n";
      return 0;
    }
    Options o = Parse(args);
    if (o.command == "format") {
      Allow(o, 1, true, true, true, false);
      return Format(o, out);
    }
    if (o.command == "ls") {
      Allow(o, 1, false, false, false, true);
      return List(o, out, utf8);
    }
    if (o.command == "check") {
      Allow(o, 1, false, false, false, false);
      return Check(o, out);
    }
    if (o.command == "convert") {
      Allow(o, 2, true, false, true, false);
      return Convert(o, out);
    }
    throw UsageError{o.command.empty() ? "no command" : "unknown command " + o.command};
  } catch (const UsageError& e) {
    err += "lwdisk: " + e.what + " (see lwdisk --help)\n";
  } catch (const Failure& e) {
    err += "lwdisk: " + e.what + "\n";
  } catch (const ImageError& e) {
    err += std::string("lwdisk: ") + e.what() + "\n";
  }
  return 1;
}

}  // namespace rovak::lwdisk
