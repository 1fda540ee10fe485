// lwdisk put: texts written as documents, each as the program writes it when
// it runs once for the text with its form left as it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/charset.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "convert/document_writer.h"
#include "convert/text_loader.h"
#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "convert/text_words.h"
#include "lwdisk/commands.h"
#include "lwdisk/numbers.h"
#include "rules/format_rules.h"
#include "rules/title.h"

namespace rovak::lwdisk {

namespace {

struct Plan {
  FormatOptions formatOptions;  // the "/X" options, as the program reads them
  std::vector<std::string> files;
  std::optional<std::string> title;        // Shift-JIS, 40 bytes
  bool titleCut = false;                   // --title was longer than a title holds
  int index = 0;                           // the document overwritten; 0 for new documents
  bool cut = false, split = false;
  bool strict = false;  // refuse a text with a character that has no place on the disk
  TextEncoding encoding = TextEncoding::Auto;
};

// One document's text: TextBuffer as the loader leaves it, up to the last byte it stored.
struct Part {
  const std::string* file = nullptr;
  std::vector<uint8_t> text;
  bool cut = false;  // the loader cut it short
  int number = 0;    // its place among the parts of a split text, from 1; 0 when whole
  bool last = true;  // the text's last part, which says where the text ends
  LoadedText loaded;  // the characters it lost, where the text ends
};

[[noreturn]] void Refuse(const std::string& file, const std::string& why) {
  throw Failure{file + ": " + why + "; nothing written"};
}

// 40 bytes of double-byte text: `sjis` cut on a character boundary, padded with "　".
std::string PaddedTitle(std::string sjis) {
  size_t n = 0;
  while (n < sjis.size() && n + SjisCharLength(sjis, n) <= kTitleBytes) n += SjisCharLength(sjis, n);
  sjis.resize(n);
  while (sjis.size() + 2 <= kTitleBytes) sjis.append(reinterpret_cast<const char*>(kSjisWideBlank), 2);
  return sjis;
}

// The title --title gives, full-width; `cut` when it does not fit the field.
std::string WideTitle(const std::string& text, bool& cut) {
  std::string sjis = FileNameToSjis(text);
  ToFullWidth(sjis);
  cut = sjis.size() > kTitleBytes;
  return PaddedTitle(sjis);
}

// The title of part k of a split text: "（k）" at its end, in place of the
// blanks that pad it and, where there are too few, of its last characters.
std::string PartTitle(const std::string& title, int k) {
  std::string suffix = "(" + std::to_string(k) + ")";
  ToFullWidth(suffix);
  std::string base = Trimmed(title);
  size_t n = 0;
  while (n < base.size() && n + SjisCharLength(base, n) + suffix.size() <= kTitleBytes)
    n += SjisCharLength(base, n);
  return PaddedTitle(base.substr(0, n) + suffix);
}

std::string CylinderText(const std::vector<uint8_t>& cylinders) {
  std::string s;
  for (size_t i = 0; i < cylinders.size(); ++i) s += (i ? "," : "") + std::to_string(cylinders[i]);
  return s;
}

// What put knows of the index between its texts, read with its first new
// document: the first free slot as the program's index offers it, the
// cylinders the records list (and the slots that did not read) as the writer
// reads them. Each document written adds its own, and the next free slot is
// looked for from the last one on: the records before it are in use. So a
// text costs the same however full the disk already is.
struct KnownIndex {
  bool read = false;
  int freeSlot = 0;  // 0: none
  CylinderSet listed;
  std::vector<int> unread;

  void Read(DiskSession& disk) {
    freeSlot = ReadIndex(disk).row[0].slot;
    listed = ReadListedCylinders(disk, 0, &unread);
    read = true;
  }
  void Written(DiskSession& disk, const IndexEntry& e) {
    for (uint8_t c : e.cylinders) listed[c] = true;
    int p = freeSlot + 1;
    while (p <= lw::kIndexSlots && ReadIndexRecord(disk, p).entry.storedNumber != 0) ++p;
    freeSlot = p <= lw::kIndexSlots ? p : 0;
  }
};

// TextBuffer between the texts: zeros past what was last stored in it, as
// the loader and the writer each expect it. Only the bytes stored are
// cleared, which is all a clearing of the whole buffer would change.
struct TextRoom {
  std::unique_ptr<uint8_t[]> bytes = std::make_unique<uint8_t[]>(kTextBufferSize);
  size_t used = 0;  // bytes from the start that may not be zero
  uint8_t* Cleared() {
    std::fill_n(bytes.get(), used, 0);
    used = 0;
    return bytes.get();
  }
};

// Writes one part as the program's run does, onto the disk in `device`; the
// line that tells of it. The text goes through `room` as the loader left it.
std::string WritePart(SectorDevice& device, const std::string& image, const Plan& plan, const Part& part,
                      KnownIndex& known, TextRoom& room, const Output& out) {
  uint8_t* buffer = room.Cleared();
  room.used = part.text.size();
  const std::string& file = *part.file;
  DiskSession disk;
  disk.device = &device;
  disk.drive.view = disk.drive.workBlock.data();
  DocumentSource source;
  source.newDocument = plan.index == 0;
  FormatSettings& format = source.format;
  if (source.newDocument) {
    ReadVolumeInfo(disk);
    if (!known.read) known.Read(disk);
    const int slot = known.freeSlot;
    if (slot < 1 || slot > lw::kLastWritableSlot)
      Refuse(file, "the index is full (" + std::to_string(lw::kLastWritableSlot) +
                       " documents); lwdisk rm frees a slot");
    source.targetIndexNumber = static_cast<int16_t>(slot);
    source.listedCylinders = &known.listed;
    format = NewDocumentFormat(FileNameToSjis(file), out.clock, plan.formatOptions);
  } else {
    const Listing listing = ReadListing(disk);
    const FoundDocument found = FindDocument(listing, plan.index);
    if (!found.row) throw Failure{image + ": " + found.fault};
    const DocumentRow old = *found.row;
    source.targetIndexNumber = old.slot;
    std::memcpy(format.title, old.title, sizeof format.title);
    TakeStoredFormat(ReadOldDocument(disk, old).format, format);
    ApplyFormatOptions(plan.formatOptions, format);
  }
  std::string title = plan.title.value_or(std::string(format.title, kTitleBytes));
  if (part.number) title = PartTitle(title, part.number);
  std::memcpy(format.title, title.data(), kTitleBytes);

  const FormatLimits limits = PaperLimits(format);
  if (const int line = CheckFormatSums(format, limits)) Refuse(file, FormatRefusal(format, limits, line));

  std::copy(part.text.begin(), part.text.end(), buffer);
  source.text = buffer;
  ConversionState conversion;
  std::vector<int> unread;
  WriteProgress progress;
  progress.indexSlotsUnread = [&](const std::vector<int>& slots) { unread = slots; };
  const WriteOutcome outcome = WriteDocument(disk, conversion, source, out.clock, progress);
  if (outcome == WriteOutcome::NoFreeSpace) Refuse(file, "the disk has no free cylinder");
  if (outcome == WriteOutcome::Truncated && !plan.cut)
    Refuse(file, "the free cylinders do not hold the whole text (--cut writes as much as fits)");

  const IndexEntry e = ReadIndexRecord(disk, source.targetIndexNumber).entry;
  if (source.newDocument) {
    known.Written(disk, e);
    unread = known.unread;  // as the writer would have found them
  }
  std::string line = file + ": " + std::to_string(e.storedNumber) + " " + Shown(e.documentId, out.charset) + " cylinders " +
                     CylinderText(e.cylinders) + " pages " + std::to_string(e.pages);
  if (part.number) line += " part " + std::to_string(part.number);
  if (!part.loaded.lost.empty()) line += ", " + LostWords(part.loaded.lost, out.charset);
  if (part.last && part.loaded.end != TextEnd::FileEnd) line += ", " + EndWords(part.loaded);
  if (part.cut && !part.number) {
    const uint8_t* text = part.text.data();
    const auto lines = std::count(text, text + part.loaded.length, '\n');
    line += ", cut at the end of the last line that fits the buffer, line " + std::to_string(lines);
  }
  if (outcome == WriteOutcome::Truncated) line += ", cut where the free cylinders end";
  if (!unread.empty()) line += ", " + UnreadSlotsWords(unread);
  return line + "\n";
}

// More of a text than 45 documents can ever hold: each of their bytes comes
// from at most four of the file's (a line feed of UTF-16 with CR LF line ends).
constexpr size_t kTextReadLimit = size_t{lw::kLastWritableSlot} * kTextLimit * 4;

// A text's bytes, read before the image is locked, so that a pipe or a device
// that is slow or never ends holds up no other run on it. A text longer than
// kTextReadLimit is refused once that much is read; with --cut only its head
// can be written, and that is kept.
std::string ReadText(const std::string& file, const Plan& plan, Output& out) {
  std::string bytes;
  if (IsStandardStream(file)) {
    if (!out.readInput(bytes, kTextReadLimit + 1)) Refuse(file, "standard input cannot be read");
  } else {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Refuse(file, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    size_t room = 65536;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) room = std::min<size_t>(st.st_size, kTextReadLimit) + 1;
    bytes.resize(room);
    size_t done = 0;
    for (;;) {
      if (done == bytes.size()) bytes.resize(std::min(2 * bytes.size(), kTextReadLimit + 1));
      const ssize_t n = done == bytes.size() ? 0 : ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A file that opens but cannot be read (a directory, an I/O error) would
        // otherwise pass as a shorter text.
        const int failed = n < 0 ? errno : 0;
        ::close(fd);
        if (failed) Refuse(file, std::string("cannot be read: ") + std::strerror(failed));
        break;
      }
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  if (bytes.size() > kTextReadLimit) {
    if (!plan.cut)
      Refuse(file, "longer than 45 documents hold (more than " + std::to_string(kTextReadLimit) + " bytes)");
    bytes.resize(kTextReadLimit);
  }
  return bytes;
}

// The parts of a text: one, or with --split as many as it takes, each what
// the loader keeps of the text from where the part before it ended. A part
// keeps only the bytes the loader stored (its text and end mark, or for a
// text cut short all it stored), not the whole buffer.
std::vector<Part> LoadParts(const std::string& file, const std::string& bytes, const Plan& plan, TextRoom& room,
                            Output& out) {
  std::vector<Part> parts;
  size_t from = 0;
  std::vector<LostCharacter> lost;
  for (;;) {
    Part part;
    part.file = &file;
    uint8_t* buffer = room.Cleared();
    LoadedText loaded = LoadText(bytes, plan.encoding, buffer, from);
    part.cut = loaded.load == TextLoad::Cut;
    // What the loader stored: a text cut short fills the buffer to the limit.
    room.used = part.cut ? static_cast<size_t>(kTextLimit) : loaded.length + 1;
    part.text.assign(buffer, buffer + room.used);
    if (parts.empty())
      if (const std::string doubt = NotSjisWords(file, loaded); !doubt.empty()) out.err += "lwdisk: warning: " + doubt + "\n";
    lost.insert(lost.end(), loaded.lost.begin(), loaded.lost.end());
    if (part.cut && !plan.cut && !plan.split)
      Refuse(file, "longer than the " + std::to_string(kTextLimit - 1) +
                       " bytes a document holds (--cut writes the lines that fit, --split all of it)");
    if (plan.split && (part.cut || !parts.empty())) part.number = static_cast<int>(parts.size()) + 1;
    if (part.number > lw::kLastWritableSlot) Refuse(file, "longer than 45 documents hold");
    part.last = !plan.split || loaded.load != TextLoad::Cut;
    part.loaded = std::move(loaded);
    parts.push_back(std::move(part));
    if (parts.back().last) break;
    from += parts.back().loaded.length;
  }
  if (plan.strict && !lost.empty()) Refuse(file, LostWords(lost, out.charset) + " (--strict refuses such a text)");
  return parts;
}

Plan MakePlan(const Options& o) {
  Plan plan;
  const std::vector<std::string> arguments(o.files.begin() + 1, o.files.end());
  // A path that names no file is a file that cannot be opened, not an option.
  for (const std::string& a : arguments)
    if (!IsOptionArgument(a)) plan.files.push_back(a);
  plan.formatOptions = ReadFormatOptions(arguments);
  if (plan.files.empty()) throw UsageError{"put takes an image and at least one text file"};
  plan.cut = o.Has("cut");
  plan.split = o.Has("split");
  plan.strict = o.Has("strict");
  if (plan.cut && plan.split) throw UsageError{"--cut and --split exclude each other"};
  if (const auto title = o.Value("title")) plan.title = WideTitle(*title, plan.titleCut);
  if (const auto index = o.Value("index")) {
    const std::optional<int> n = PlainNumber(*index, lw::kLastWritableSlot);
    if (!n || *n < 1)
      throw UsageError{"--index takes a document number from 1 to " + std::to_string(lw::kLastWritableSlot)};
    if (plan.files.size() != 1 || plan.split) throw UsageError{"--index takes one text file and no --split"};
    plan.index = *n;
  }
  if (const auto encoding = o.Value("encoding")) {
    const std::optional<TextEncoding> e = ParseTextEncoding(*encoding);
    if (!e) throw UsageError{"--encoding takes " + std::string(kTextEncodingNames) + ", not " + *encoding};
    plan.encoding = *e;
  }
  const auto stdinFiles = std::count_if(plan.files.begin(), plan.files.end(), IsStandardStream);
  if (stdinFiles > 1) throw UsageError{"standard input (\"-\") is one text: give it once"};
  return plan;
}

}  // namespace

int Put(const Options& o, Output& out) {
  const Plan plan = MakePlan(o);
  if (plan.titleCut)
    out.err += "lwdisk: warning: --title is longer than the " + std::to_string(kTitleBytes / 2) +
               " full-width characters a title holds: each document takes its first ones\n";
  // Every text is read and laid out before the image is locked.
  std::vector<Part> parts;
  TextRoom room;
  for (const std::string& f : plan.files)
    for (Part& p : LoadParts(f, ReadText(f, plan, out), plan, room, out)) parts.push_back(std::move(p));
  auto file = OpenImage(o.files[0], o, Access::Write);
  const std::string image = DiskName(*file);

  // Every document is written in memory first; the file changes only when all were.
  std::string lines;
  KnownIndex known;
  try {
    for (const Part& p : parts) lines += WritePart(file->device(), image, plan, p, known, room, out);
  } catch (const DiskError& e) {
    throw Failure{image + ": " + WriteErrorText(*file, e) + "; nothing written"};
  }
  NoteOtherNames(file->path(), file->Commit(), out);
  if (!o.Has("quiet")) out.out += lines;
  return 0;
}

namespace {
std::string About() {
  return "Writes each text FILE as a new document, in the order given, as rovak\n"
         "does when run once for each file with its form left as it is: the first\n"
         "free index slot, the format of a new document with the /X options of\n"
         "rovak applied over it, the title rovak makes from the file name and the\n"
         "time (or TEXT in full-width characters, the same for each file). FILE\n"
         "\"-\" is standard input. --index N overwrites document N instead,\n"
         "starting from its format and title (one FILE only). One line for each\n"
         "document written: file, index number, id, cylinders, pages, the\n"
         "characters that have no place on the disk (written as 〓; the first\n"
         "few named with their lines; --strict refuses such a text), and where a\n"
         "text ends before its file (at a ^Z, or a 0xFF byte in Shift-JIS). The\n"
         "texts are read as rovak reads them (--encoding, default auto). When a\n"
         "text cannot be written whole (the index full, too few free cylinders,\n"
         "more than 45,047 Shift-JIS bytes),\n"
         "nothing is written and the status is 1; --cut writes such a text as far\n"
         "as it fits, as rovak does, and says so; --split writes a long text as\n"
         "several documents, each ending after a line feed, titled with （１）,\n"
         "（２）, ... at the end of the title. The image is replaced once, at the end.\n"
         "The /X options are rovak's: /Pn paper (1 A4, 2 B4, 3 B5), /Dn orientation\n"
         "(1 portrait, 2 landscape), /Tn writing (1 horizontal, 2 vertical), /Unn and\n"
         "/Lnn top and left margin, /Jnn characters a line, /Gnn lines a page.\n";
}
const OptionSpec kOptions[] = {
    {"title", 0, "TEXT", "the title of each document written"},
    {"index", 0, "N", "overwrite document N"},
    {"cut", 0, nullptr, "write a text too long as far as it fits"},
    {"split", 0, nullptr, "write a long text as several documents"},
    {"encoding", 0, "E", "the texts' encoding: auto (the default), utf-8, ..."},
    {"strict", 0, nullptr, "refuse a text with a character the disk cannot hold"},
    kDiskOption,
    kWaitOption,
    kQuietOption,
};
}  // namespace

const CommandSpec kPutCommand{"put", "IMAGE FILE... [/Pn /Dn /Tn /Unn /Lnn /Jnn /Gnn]",
                              "write texts as documents", About, kOptions, 2, kAnyCount, Put};

}  // namespace rovak::lwdisk
