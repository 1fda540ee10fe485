// What every lwdisk command shares: its command line, its failures, the image
// files it opens and writes, the disk read through the disk library, and text
// made safe for the terminal.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/option_parser.h"
#include "base/terminal_charset.h"
#include "docdisk/disk_session.h"
#include "docdisk/text_units.h"
#include "docdisk/verdict.h"
#include "floppy/sector_io.h"
#include "image/codecs.h"
#include "image/image_file.h"
#include "rules/format_rules.h"

namespace rovak::lwdisk {

struct UsageError {
  std::string what;
};

struct Failure {
  std::string what;
};

// A command line as the command's table read it.
struct Options {
  std::string command;
  std::vector<std::string> files;  // every operand: images, texts, document numbers
  ParsedArguments given;
  std::optional<int> disk;  // --disk N: one disk of a D88 file that holds several
  std::optional<int> wait;  // --wait SECONDS: how long a writer waits for the image

  // The command's own options by long name (a name its table lacks is a fault).
  bool Has(std::string_view name) const { return given.Has(name); }
  int Count(std::string_view name) const { return given.Count(name); }
  std::optional<std::string> Value(std::string_view name) const { return given.Value(name); }
};

// How long a writer waits for an image that another run holds, unless --wait says.
constexpr int kDefaultWaitSeconds = 5;

// Where a command's text goes, the charset of the terminal it goes to and its width.
struct Output {
  std::string& out;
  std::string& err;
  TerminalCharset charset;
  const Clock& clock;  // the date and time a document written gets
  int columns = 80;
  bool outIsTerminal = false;  // standard output goes to a terminal
  // Standard input, for an operand "-": whole, or its first so many bytes
  // when it is longer; false when it cannot be read.
  std::function<bool(std::string&, size_t)> readInput = [](std::string&, size_t) { return false; };
  // A line that tells how far a long run is, shown on a terminal in place of
  // the one before (empty: take it away); none where there is no terminal.
  std::function<void(const std::string&)> progress = nullptr;
};

// One lwdisk command: declared in its own file, one row of the table in command.cpp.
struct CommandSpec {
  const char* name;
  const char* operands;  // the synopsis after the name: "IMAGE N..."
  const char* summary;   // one line for lwdisk --help
  std::string (*about)();  // the rest of its help, above the options
  std::span<const OptionSpec> options;
  size_t minOperands, maxOperands;
  int (*run)(const Options&, Output&);
};
constexpr size_t kAnyCount = SIZE_MAX;

// The options several commands share, declared once.
inline constexpr OptionSpec kDiskOption{"disk", 0, "N", "take disk N (from 1) of a D88 file that holds several"};
inline constexpr OptionSpec kQuietOption{"quiet", 'q', nullptr, "no line for each thing done (errors are still said)"};
// For the commands whose answer is their exit status alone (check, grep).
inline constexpr OptionSpec kSilentOption{"quiet", 'q', nullptr, "print nothing: the exit status alone tells"};
inline constexpr OptionSpec kForceOption{"force", 'f', nullptr, "replace an existing file"};
inline constexpr OptionSpec kWaitOption{"wait", 0, "SECONDS",
                                        "wait SECONDS (default 5) for a run holding the image"};
inline constexpr OptionSpec kTypeOption{"type", 0, "TYPE", "the image format to write (else by the file's extension)"};
inline constexpr OptionSpec kWrapsOption{"wraps", 0, nullptr, "keep a line that the width wrapped as two lines"};

// An operand "-": standard input or output.
inline bool IsStandardStream(const std::string& operand) { return operand == "-"; }

// The codec --type names, else the one of the file's extension; a usage
// error when neither says.
const ImageCodec& TargetCodec(const Options& o, const std::string& path);
// Writes a whole image file; an existing file only with `force`, and only
// once no run holds it. "-" is standard output.
void WriteImageFile(const std::string& path, const std::vector<uint8_t>& bytes, const Options& o, Output& out);
// A line on the error output when the replaced file had other names, which keep the old image.
void NoteOtherNames(const std::string& shown, const Replaced& replaced, Output& out);
// Opens and reads an image, with the disk --disk names (else disk 1) in the
// drive; a file that does not exist, or has no such disk, is a Failure. A
// command that only reads shares the image; one that `writes` holds it alone,
// waiting for it as --wait says.
enum class Access { Read, Write };
std::unique_ptr<ImageFile> OpenImage(const std::string& path, const Options& o, Access access = Access::Read);
// The lock a writer takes.
ImageLock WriterLock(const Options& o);
// The disks a command that reads goes through: the one --disk names, else
// every disk of the file.
std::vector<int> DisksToRead(const Options& o, ImageFile& file);
// The image's name in a line about one of its disks: "a.d88", or "a.d88 disk 2"
// in a file of several.
std::string DiskName(ImageFile& file);

// Why the form would not take the format: CheckFormatSums's line, named with its value.
std::string FormatRefusal(const FormatSettings& f, const FormatLimits& limits, int line);

// "cylinder 1 head 0 sector 5 gives status 0xC0"
std::string DiskErrorText(const DiskError& e);
// A failed write in words: a set write-protect mark named with the command
// that clears it, any other status as DiskErrorText says it.
std::string WriteErrorText(ImageFile& file, const DiskError& e);

// A LANWORD disk's tables as the commands see them.
struct Listing {
  VolumeInfo volume;
  CylinderMap map;
  std::vector<DocumentRow> documents;  // every used slot, in slot order
  DiskVerdict verdict;                 // Lanword, or Damaged with tables that still read
};
// The volume record, the map and every index slot; a free document's title
// from its title unit where that reads. Throws DiskError.
Listing ReadListing(DiskSession& disk);
// The verdict on the disk in `file`'s drive, read through `disk`.
DiskVerdict Judge(ImageFile& file, DiskSession& disk);
// The judgement, then ReadListing of the disk in `file`'s drive, through
// `disk`. No listing for a disk that is not LANWORD's or whose tables do not
// read; `fault` then says why, and for a damaged disk that still lists, what
// is damaged (empty for a sound disk).
std::optional<Listing> ReadDiskListing(ImageFile& file, DiskSession& disk, DiskVerdict& verdict, std::string& fault);
// The same, the fault a line on the error output.
std::optional<Listing> ReadDiskListing(ImageFile& file, DiskSession& disk, Output& o);
// The free index slots a document may be written to, and the free document
// cylinders: free in the map and listed by no record.
int FreeSlots(const Listing& l);
int FreeCylinders(const Listing& l);

// The exit statuses of info and check: a sound LANWORD disk, one damaged or
// foreign, an image that cannot be read (and a usage error).
constexpr int kStatusSound = 0, kStatusFaulty = 1, kStatusUnreadable = 2;
inline int VerdictStatus(const DiskVerdict& v) {
  return v.kind == DiskVerdict::Kind::Lanword ? kStatusSound : kStatusFaulty;
}

// "standard", "free", "free-7"
const char* KindName(DocumentKind k);

// A document's text as cat and get give it, in `charset` (the Shift-JIS
// bytes as the disk holds them for sjis); `fault` says why it is not the
// whole text (empty when it is), beginning with the document's number.
struct DocumentOut {
  std::string text;
  std::string fault;
  bool partial = false;  // text holds what was read before the chain broke
};
// The charset of the texts cat, get and grep give: --encoding's (utf-8, sjis
// or euc-jp), else for a terminal `terminal`'s (the locale's, as ls shows
// names), else UTF-8: a pipe or a file gets UTF-8 unless told. Throws
// UsageError for another value.
TerminalCharset TextCharset(const Options& o, std::optional<TerminalCharset> terminal = std::nullopt);
// The same for what goes to standard output.
TerminalCharset TextCharset(const Options& o, const Output& out);
// "text unit 5 lies beyond its cylinder list"
std::string BreakText(const UnitChainBreak& b);
DocumentOut ReadDocumentOut(DiskSession& disk, const DocumentRow& doc, const Options& o, TerminalCharset charset);
// "54 02 04 0A 00 00"
std::string UnitHeaderText(const uint8_t* header);

// Disk bytes for the terminal: safe, and in its charset.
std::string Shown(const std::string& sjis, TerminalCharset charset);
// Trailing blanks (full-width, single-byte, NUL) of a fixed-width field cut off.
std::string Trimmed(std::string s);
std::string Padded(std::string s, size_t width, bool right = false);
std::string Hex(unsigned v, int digits);

}  // namespace rovak::lwdisk
