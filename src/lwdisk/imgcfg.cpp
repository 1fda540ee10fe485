// lwdisk imgcfg: the IMG.CFG section that makes FlashFloppy (3.20 and later)
// take a raw LANWORD image, printed or put into an IMG.CFG as it stands.
#include <sys/stat.h>

#include <algorithm>

#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {

// A raw image's size selects the section; the track layout is the raw image's
// (0.0, 0.1, 1.0, ...), which is FlashFloppy's own.
// An IMG.CFG is a page of text; FlashFloppy reads no more than a few.
constexpr size_t kMaxConfigBytes = size_t{1} << 20;

const std::string kTag = "[::" + std::to_string(kRawImageSize) + "]";

std::vector<std::string> SectionLines() {
  std::vector<std::string> lines = {
      kTag,
      "# LANWORD word-processor floppies: raw images of " + std::to_string(kRawImageSize) + " bytes (lwdisk)",
      "cyls = " + std::to_string(kCylinders),
      "heads = " + std::to_string(kHeads),
      "rpm = 360",
      "secs = " + std::to_string(kSectorsPerTrack),
  };
  // One sub-section for each run of tracks alike, in the geometry's own table.
  for (const TrackRun& run : kTrackFormats) {
    std::string tracks;
    for (int t = run.firstTrack; t <= run.lastTrack;) {
      if (!tracks.empty()) tracks += ",";
      const int c = t / kHeads, h = t % kHeads;
      if (h == 0 && t + kHeads - 1 <= run.lastTrack) {
        // Whole cylinders: "1-76".
        const int last = (run.lastTrack + 1) / kHeads - 1;
        tracks += last > c ? std::to_string(c) + "-" + std::to_string(last) : std::to_string(c);
        t = (last + 1) * kHeads;
      } else {
        tracks += std::to_string(c) + "." + std::to_string(h);
        ++t;
      }
    }
    const bool fm = run.format.density == Density::FM;
    lines.push_back("tracks = " + tracks);
    lines.push_back(std::string("  mode = ") + (fm ? "fm" : "mfm"));
    lines.push_back("  bps = " + std::to_string(run.format.SectorBytes()));
    lines.push_back(std::string("  rate = ") + (fm ? "250" : "500"));  // kbit/s: FM at half MFM's rate
  }
  return lines;
}

std::string Trimmed(const std::string& line) {
  size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : line.substr(a, b - a + 1);
}

bool IsTag(const std::string& line) { return !Trimmed(line).empty() && Trimmed(line)[0] == '['; }
bool IsOurs(const std::string& line) { return Trimmed(line) == kTag; }
bool IsNote(const std::string& line) {
  const std::string t = Trimmed(line);
  return t.empty() || t[0] == '#' || t[0] == ';';
}

// `text` with the section in place of the first one of its tag, or after the
// rest; every other byte as it was. Whether it replaced one.
bool Merged(const std::string& text, std::string& out) {
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<size_t> starts;  // of each line, and the end
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    starts.push_back(at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  starts.push_back(text.size());
  std::string section;
  for (const std::string& l : SectionLines()) section += l + eol;
  size_t begin = 0;
  while (begin < lines.size() && !IsOurs(lines[begin])) ++begin;
  if (begin == lines.size()) {
    out = text;
    if (!out.empty() && out.back() != '\n') out += eol;
    if (!out.empty()) out += eol;
    out += section;
    return false;
  }
  // The section runs to the next tag; the comments and blank lines just
  // before that tag are the next section's.
  size_t end = begin + 1;
  while (end < lines.size() && !IsTag(lines[end])) ++end;
  size_t keep = end;
  while (keep > begin + 1 && end < lines.size() && IsNote(lines[keep - 1])) --keep;
  out = text.substr(0, starts[begin]) + section + text.substr(std::min(starts[keep], text.size()));
  return true;
}

int ImgCfg(const Options& opt, Output& o) {
  if (opt.files.empty()) {
    for (const std::string& l : SectionLines()) o.out += l + "\n";
    return 0;
  }
  const std::string& path = opt.files[0];
  std::string text;
  // "-": an IMG.CFG from standard input, merged to standard output.
  if (IsStandardStream(path)) {
    if (!o.readInput(text, kMaxConfigBytes + 1) || text.size() > kMaxConfigBytes)
      throw Failure{"standard input: not an IMG.CFG of at most " + std::to_string(kMaxConfigBytes) + " bytes"};
    std::string merged;
    Merged(text, merged);
    o.out += merged;
    return 0;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw Failure{path + ": not a regular file"};
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    text.assign(bytes.begin(), bytes.end());
  }
  std::string merged;
  const bool replaced = Merged(text, merged);
  // A link stays a link: the file it names is replaced.
  if (merged != text) NoteOtherNames(path, ReplaceFile(FollowLinks(path), std::vector<uint8_t>(merged.begin(), merged.end())), o);
  if (!opt.Has("quiet"))
    o.out += path + ": the section " + kTag + (merged == text ? " is there as it is" : replaced ? " replaced" : " added") +
             "\n";
  return 0;
}

std::string About() {
  return "Prints the IMG.CFG section that makes FlashFloppy (3.20 and later)\n"
         "take a raw LANWORD image (an .img of " + std::to_string(kRawImageSize) + " bytes, which selects\n"
         "the section): 77 cylinders, 2 heads, 360 rpm, 26 sectors a track, track\n"
         "0.0 FM with 128-byte sectors, every other track MFM with 256-byte\n"
         "sectors. Given FILE, puts the section into that IMG.CFG instead, in\n"
         "place of the one there or after the rest, and keeps every other section\n"
         "and comment as it was; FILE is made if there is none. FILE \"-\" reads\n"
         "an IMG.CFG from standard input and writes it, merged, to standard output.\n";
}
const OptionSpec kOptions[] = {kQuietOption};
}  // namespace

const CommandSpec kImgCfgCommand{"imgcfg", "[FILE]", "print or put the IMG.CFG section for FlashFloppy", About, kOptions,
                                 0, 1, ImgCfg};

}  // namespace rovak::lwdisk
