/*
 * Holds the work that the commands share: choosing an image format, opening and replacing image
 * files under a lock, reading a disk's list of documents and wording what went wrong. A command
 * that reads typically opens the file with OpenImage, takes the disk numbers from DisksToRead and
 * gets a Listing from ReadDiskListing; the free slots and cylinders are counted from that Listing,
 * and ReadDocumentOut turns one of its rows into text. Wrong options and refused files are thrown
 * as UsageError or Failure. Faults found on the disk itself mostly come back as text, so that a
 * run can report them and go on.
 */
#include "lwdisk/common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/charset.h"
#include "base/sjis.h"
#include "convert/text_reader.h"
#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "image/disk_look.h"
#include "lwdisk/numbers.h"

namespace rovak::lwdisk {

namespace {
// An image that a run may hold is locked before it is replaced.
class ExistingLock {
 public:
  // Takes over the descriptor that OpenLocked returns and keeps it, and so the lock, until the
  // object goes out of scope. A negative one means there is nothing to close.
  ExistingLock(const std::string& file, const std::string& shown, ImageLock lock)
      : fd_(OpenLocked(file, shown, lock).fd) {}
  ~ExistingLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};
}  // namespace

// An explicit --type wins over the extension, and an unknown type is an error rather than a reason
// to try the extension. Standard output has no extension to go by, so it is dealt with before the
// path is looked at.
const ImageCodec& TargetCodec(const Options& o, const std::string& path) {
  if (const std::optional<std::string> type = o.Value("type")) {
    if (const ImageCodec* c = CodecByName(*type)) return *c;
    throw UsageError{"unknown type " + *type + " (" + FormatNames(", ") + ")"};
  }
  if (IsStandardStream(path))
    throw UsageError{"an image to standard output needs its type: --type " + FormatNames(", ")};
  if (const ImageCodec* c = CodecByExtension(path)) return *c;
  throw UsageError{"the extension of " + path + " names no image format (" + FormatExtensions() +
                   "): say the type with --type " + FormatNames(", ")};
}

// A link is followed, as the program does: the file it names is replaced and the link stays.
namespace {
// The write-protect mark of the first disk of the image at `path` that has it
// set; nullptr when none has, or the file is no image that reads.
const ProtectMark* SetProtectMark(const std::string& path) {
  // A file that does not open as an image counts as unprotected, so --force can replace any such
  // file. The image is opened shared and let go on return, before WriteImageFile asks for the
  // writer's lock, so the two do not meet.
  try {
    auto file = ImageFile::Open(path, 1, {.shared = true});
    for (int d = 1; d <= file->Disks(); ++d) {
      file->ChooseDisk(d);
      // Both are needed: the flag says that this disk is protected, the codec's mark says what to
      // tell the user. ChooseDisk must come first, since the flag belongs to the chosen disk.
      if (file->image() && file->image()->image().writeProtected && file->codec()->protectMark)
        return file->codec()->protectMark;
    }
  } catch (const ImageError&) {
  }
  return nullptr;
}
}  // namespace

// Without --force an existing file is refused; with one --force it is replaced unless it is
// write-protected; with two it is replaced in any case. Standard output has no file to protect, so
// the bytes are just appended.
void WriteImageFile(const std::string& path, const std::vector<uint8_t>& bytes, const Options& o, Output& out) {
  if (IsStandardStream(path)) {
    out.out.append(bytes.begin(), bytes.end());
    return;
  }
  struct stat st {};
  // stat follows links, so a link to an existing file counts as existing, while a link to nothing
  // does not.
  if (!o.Has("force") && ::stat(path.c_str(), &st) == 0) throw Failure{path + ": the file exists (--force replaces it)"};
  // A write-protected image is kept as a floppy with its tab set would be:
  // one --force is not enough to replace it.
  if (o.Count("force") < 2)
    if (const ProtectMark* mark = SetProtectMark(path))
      throw Failure{path + ": the image is write-protected (" + mark->what + "); --force --force replaces it even so, "
                    "or lwdisk protect " + path + " off clears the mark"};
  // The lock and the replacement work on the file behind the link; messages keep the path that the
  // user typed.
  std::string target = FollowLinks(path);
  ExistingLock lock(target, path, WriterLock(o));
  // The lock above is still held here and ends with the function. The replacement is told as well
  // whether --force was given, because another program can create the file after the stat above.
  NoteOtherNames(path, ReplaceFile(target, bytes, !o.Has("force")), out);
}

// A note is no failure: it goes to `err` and the exit status is left alone. An empty note prints
// nothing.
void NoteOtherNames(const std::string& shown, const Replaced& replaced, Output& out) {
  if (const std::string note = OtherNamesNote(shown, replaced); !note.empty()) out.err += "lwdisk: " + note + "\n";
}

// value_or keeps a given 0, which means not to wait at all; only a missing --wait gets the
// default.
ImageLock WriterLock(const Options& o) { return {.shared = false, .waitSeconds = o.wait.value_or(kDefaultWaitSeconds)}; }

std::unique_ptr<ImageFile> OpenImage(const std::string& path, const Options& o, Access access) {
  // An image is locked and replaced by its name, which a pipe does not have.
  if (IsStandardStream(path))
    throw UsageError{"an image is read from a file, not from standard input (./- for a file named -)"};
  const ImageLock lock = access == Access::Write ? WriterLock(o) : ImageLock{.shared = true};
  // A missing file does not throw here but comes back without an image, as writers of new files
  // need; this function turns it into a Failure, so its callers get a file with an image.
  auto file = ImageFile::Open(path, o.disk.value_or(1), lock);
  if (!file->image()) throw Failure{path + ": no such file"};
  return file;
}

// A number from --disk is passed on without a look at how many disks the file has; OpenImage was
// given the same number. Without it a file of three disks gives 1, 2, 3.
std::vector<int> DisksToRead(const Options& o, ImageFile& file) {
  if (o.disk) return {*o.disk};
  std::vector<int> disks;
  for (int d = 1; d <= file.Disks(); ++d) disks.push_back(d);
  return disks;
}

// The disk number is added only where it tells disks apart: "a.d88 disk 2" in a file of several,
// plain "a.d88" in a file of one.
std::string DiskName(ImageFile& file) {
  return file.Disks() > 1 ? file.path() + " disk " + std::to_string(file.disk()) : file.path();
}

// `digits` is the least width, filled with zeros: Hex(10, 2) gives "0x0A". A larger value widens
// the text.
std::string Hex(unsigned v, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%0*X", digits, v);
  return s;
}

namespace {
// What a status byte means, for the people who meet it.
const char* StatusWords(uint8_t s) {
  // An unlisted status gives nullptr, and DiskErrorText then prints the number without words.
  switch (s) {
    case status::kDeviceFault: return "a device fault";
    case status::kNotReady: return "not ready";
    case status::kWriteProtected:
      return "write-protected: the file or its folder is read-only, or the D88 write-protect byte is set";
    case status::kIdCrc: return "a CRC error in the sector's ID";
    case status::kDataCrc: return "a CRC error in the sector's data";
    case status::kNoSector: return "the track holds no such sector";
    case status::kNoId: return "the track holds no sector at all";
    case status::kNoAddressMark: return "no address mark";
    default: return nullptr;
  }
}
}  // namespace

std::string DiskErrorText(const DiskError& e) {
  // The status byte is the high half of the word: 0x1200 >> 8 gives 0x12. The low byte is dropped.
  const uint8_t s = static_cast<uint8_t>(e.at.status >> 8);
  const char* words = StatusWords(s);
  return "cylinder " + std::to_string(e.at.cylinder) + " head " + std::to_string(e.at.head) + " sector " +
         std::to_string(e.at.sector) + " gives status " + Hex(s, 2) + (words ? std::string(" (") + words + ")" : "");
}

std::string WriteErrorText(ImageFile& file, const DiskError& e) {
  const ImageCodec* codec = file.codec();
  // A write-protect status can also come from a read-only file or folder, where clearing a mark
  // would not help. The advice is given only if the image's own flag is set and its format has a
  // mark; otherwise the general text is used.
  if (static_cast<uint8_t>(e.at.status >> 8) == status::kWriteProtected && codec->protectMark && file.image() &&
      file.image()->image().writeProtected) {
    // A file of several disks needs the number, or the suggested command would not name the disk
    // that refused the write.
    const std::string disk = file.Disks() > 1 ? " --disk " + std::to_string(file.disk()) : "";
    return "the " + std::string(codec->title) + " image is write-protected (" + codec->protectMark->what +
           "); lwdisk protect" + disk + " " + file.path() + " off clears the mark";
  }
  return DiskErrorText(e);
}

// Leaves `verdict` for the caller to fill in. A DiskError from the volume, the map or the index
// goes up to the caller, since no useful list is left without them; only an unreadable title is
// passed over.
Listing ReadListing(DiskSession& disk) {
  Listing l;
  l.volume = ReadVolumeInfo(disk);
  // The map is loaded into the session first and then copied, so the Listing keeps its own state
  // of it.
  LoadCylinderMap(disk, 0);
  l.map = disk.cylinderMap;
  for (int p = 1; p <= lw::kIndexSlots; ++p) {
    DocumentRow row = ReadIndexRecord(disk, p);
    // A stored number of 0 marks an empty slot. The rows that are kept may therefore have gaps
    // between their slots.
    if (row.entry.storedNumber == 0) continue;
    if (row.kind != DocumentKind::Standard) {
      try {
        ReadFreeFormatTitle(disk, row);
      } catch (const DiskError&) {
        // The record's own title stands; the check reports the unit.
      }
    }
    l.documents.push_back(std::move(row));
  }
  return l;
}

DiskVerdict Judge(ImageFile& file, DiskSession& disk) {
  // Here the session gets its device, so a disk must be judged before anything is read through it,
  // and again after another disk of the file is chosen.
  disk.device = &file.device();
  return JudgeDisk(disk, [&] { return file.image() ? LooksLike(file.image()->image()) : std::string(); });
}

// A list and a fault can come back together: a disk that is neither sound nor foreign is still
// read, with the verdict's words in `fault`. Foreign disks give a fault and no list, sound ones a
// list and an empty fault.
std::optional<Listing> ReadDiskListing(ImageFile& file, DiskSession& disk, DiskVerdict& verdict, std::string& fault) {
  verdict = Judge(file, disk);
  fault = verdict.kind == DiskVerdict::Kind::Lanword ? "" : VerdictWords(verdict);
  if (verdict.kind == DiskVerdict::Kind::NotLanword) return std::nullopt;
  try {
    Listing l = ReadListing(disk);
    l.verdict = verdict;
    return l;
  } catch (const DiskError& e) {
    // The verdict's words, if there are any, are kept: the read error is then a result of the same
    // trouble.
    if (fault.empty()) fault = DiskErrorText(e);
    return std::nullopt;
  }
}

std::optional<Listing> ReadDiskListing(ImageFile& file, DiskSession& disk, Output& o) {
  std::string fault;
  DiskVerdict verdict;
  std::optional<Listing> l = ReadDiskListing(file, disk, verdict, fault);
  if (!fault.empty()) o.err += "lwdisk: " + DiskName(file) + ": " + fault + "\n";
  return l;
}

// Counts only up to the last writable slot, while ReadListing goes through the whole index, so a
// document in a slot beyond it takes nothing from the result. With documents in writable slots 1
// and 3 the result is kLastWritableSlot - 2.
int FreeSlots(const Listing& l) {
  std::set<int> used;
  for (const DocumentRow& d : l.documents) used.insert(d.slot);
  int free = 0;
  for (int p = 1; p <= lw::kLastWritableSlot; ++p) free += !used.count(p);
  return free;
}

// A cylinder is free only if the map says so and no document lists it. Where the two disagree it
// counts as taken, so a damaged map does not make a document's cylinder look free. The set lets a
// cylinder listed twice count once.
int FreeCylinders(const Listing& l) {
  std::set<int> listed;
  for (const DocumentRow& d : l.documents) listed.insert(d.entry.cylinders.begin(), d.entry.cylinders.end());
  int free = 0;
  for (int c = lw::kFirstDocumentCylinder; c <= lw::kLastDocumentCylinder; ++c)
    free += l.map.word[c] == lw::map::kFree && !listed.count(c);
  return free;
}

const char* KindName(DocumentKind k) {
  return k == DocumentKind::Free ? "free" : k == DocumentKind::Free7 ? "free-7" : "standard";
}

// Reads the bytes in front of the unit's data, so `header` must hold at least lw::unit::kData of
// them. The "0x" is cut off each: bytes 1 and 10 give "01 0A".
std::string UnitHeaderText(const uint8_t* header) {
  std::string s;
  for (int i = 0; i < lw::unit::kData; ++i) s += (i ? " " : "") + Hex(header[i], 2).substr(2);
  return s;
}

TerminalCharset TextCharset(const Options& o, std::optional<TerminalCharset> terminal) {
  // --encoding comes first, then the terminal's charset, then UTF-8.
  const std::optional<std::string> e = o.Value("encoding");
  if (!e) return terminal.value_or(TerminalCharset::Utf8);
  if (const auto charset = ParseTerminalCharset(*e)) return *charset;
  throw UsageError{"--encoding takes utf-8, sjis or euc-jp, not " + *e};
}

TerminalCharset TextCharset(const Options& o, const Output& out) {
  // The charset counts only when output really goes to a terminal; a pipe or a file gets UTF-8
  // whatever `out.charset` holds.
  return TextCharset(o, out.outIsTerminal ? std::optional(out.charset) : std::nullopt);
}

std::string BreakText(const UnitChainBreak& b) {
  using Why = UnitChainBreak::Why;
  const std::string unit = "text unit " + std::to_string(b.unit);
  // There is no default, so a compiler can warn when a new reason is added and not worded here;
  // the return below covers a value outside the list.
  switch (b.why) {
    case Why::NoCylinder: return unit + " lies beyond its cylinder list";
    case Why::CylinderOutOfRange:
      return unit + " would lie on cylinder " + std::to_string(b.cylinder) +
             (b.cylinder == lw::kSystemCylinder ? ", the system cylinder" : ", which is not on the disk");
    case Why::BadHeader: return unit + " has the header " + UnitHeaderText(b.header.data());
    case Why::Unreadable: return unit + " does not read: " + DiskErrorText(DiskError{b.status});
  }
  return unit;
}

// Faults are returned, not thrown. A document that cannot be laid out gives a fault and no text;
// one that breaks off gives the text up to the break, a fault and `partial`; a whole one gives
// just its text.
DocumentOut ReadDocumentOut(DiskSession& disk, const DocumentRow& doc, const Options& o, TerminalCharset charset) {
  const std::string who = "document " + std::to_string(doc.entry.storedNumber);
  const DocumentRead read = ReadDocumentText(disk, doc.entry, {.keepWraps = o.Has("wraps")});
  DocumentOut out;
  if (!read.laidOut) {
    out.fault = who + " is a " + KindName(doc.kind) + " document, whose units lwdisk cannot lay out as a text";
    return out;
  }
  out.text = SjisForTerminal(read.text, charset);
  if (read.broken) {
    out.fault = who + " breaks off: its " + BreakText(*read.broken);
    out.partial = true;
  }
  return out;
}

std::string Shown(const std::string& sjis, TerminalCharset charset) {
  // SafeText works on the Shift JIS bytes, so it has to come before the conversion.
  return SjisForTerminal(SafeText(sjis), charset);
}

std::string Trimmed(std::string s) {
  for (;;) {
    // Blanks of both widths and zero bytes may be mixed at the end, so one kind is taken off per
    // pass until neither matches: "AB", a wide blank and a space need two passes to give "AB". The
    // casts are there because char may be signed, and bytes from 0x80 up would then compare as
    // negative.
    if (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
      s.pop_back();
    } else if (s.size() >= 2 && static_cast<uint8_t>(s[s.size() - 2]) == kSjisWideBlank[0] &&
               static_cast<uint8_t>(s.back()) == kSjisWideBlank[1]) {
      s.resize(s.size() - 2);
    } else {
      return s;
    }
  }
}

// Width is counted in bytes, not in columns on the screen. Longer text is returned uncut. With
// `right` the blanks go in front: "7" in width 3 becomes "  7".
std::string Padded(std::string s, size_t width, bool right) {
  if (s.size() < width) s.insert(right ? 0 : s.size(), width - s.size(), ' ');
  return s;
}

namespace {
// The form's lines 2 to 8: what each holds and its option letter.
struct FormLine {
  const char* name;
  char letter;
};
// The order is the rule here: the index is the form's line less 2, and the same index goes to
// FormatField.
constexpr FormLine kFormLines[kFormatFields] = {
    {"paper size", 'P'},  {"orientation", 'D'},         {"writing direction", 'T'}, {"top margin", 'U'},
    {"left margin", 'L'}, {"characters per line", 'J'}, {"lines per page", 'G'},
};

}  // namespace

std::string FormatRefusal(const FormatSettings& f, const FormatLimits& limits, int line) {
  const int field = line - 2;
  const FormLine& l = kFormLines[field];
  const int value = FormatField(f, field);
  std::string why = "the format's line " + std::to_string(line) + ", " + l.name + " /" + l.letter +
                    std::to_string(value) + ", ";
  if (line <= 4) return why + "is not one the form offers";
  if (line <= 6) return why + "is below 0";
  if (value < 1) return why + "is below 1";
  const bool chars = line == 7;
  const int margin = chars ? f.leftMargin : f.topMargin;
  const int most = chars ? limits.maxCharsPerLine : limits.maxLinesPerPage;
  return why + "with the " + (chars ? "left" : "top") + " margin " + std::to_string(margin) +
         " is more than the paper's " + std::to_string(most);
}


}  // namespace rovak::lwdisk
