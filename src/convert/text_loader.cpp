#include "convert/text_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/sjis.h"
#include "docdisk/codes.h"

namespace rovak {

namespace {
constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kEndOfFileMark = 0x1A;  // ^Z
constexpr int kTextKept = kTextLimit - 1;  // a text of this many bytes is taken whole

// Where a text without a line feed ends when cut: after the last whole
// character among its first kTextKept bytes, read as the converter reads it
// (a lead byte takes the byte after it).
size_t CharacterBoundaryCut(const uint8_t* text) {
  const std::string_view kept(reinterpret_cast<const char*>(text), kTextLimit);
  size_t at = 0;
  for (;;) {
    size_t next = at + SjisCharLength(kept, at);
    if (next > static_cast<size_t>(kTextKept)) return at;
    at = next;
  }
}

bool EndsText(char c) { return c == kEndOfFileMark || static_cast<uint8_t>(c) == EndOfTextMark; }

// Where the text in `bytes` ends before the end of its file, and why: the
// first ^Z, and in Shift-JIS the first 0xFF; in UTF-16 a ^Z character.
struct EarlyEnd {
  size_t at;
  TextEnd why;
};
EarlyEnd FindEnd(std::string_view bytes, TextForm form) {
  if (form == TextForm::Utf16Le || form == TextForm::Utf16Be) {
    const size_t high = form == TextForm::Utf16Be ? 0 : 1;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i + high] == 0 && bytes[i + 1 - high] == kEndOfFileMark) return {i, TextEnd::EndOfFileMark};
    return {bytes.size(), TextEnd::FileEnd};
  }
  const size_t at = form == TextForm::Sjis ? bytes.find_first_of(std::string_view("\x1A\xFF", 2))
                                           : bytes.find(kEndOfFileMark);
  if (at == std::string_view::npos) return {bytes.size(), TextEnd::FileEnd};
  return {at, bytes[at] == kEndOfFileMark ? TextEnd::EndOfFileMark : TextEnd::EndOfTextMark};
}
}  // namespace

LoadedText LoadText(std::string_view bytes, TextEncoding encoding, uint8_t* textBuffer, size_t from) {
  LoadedText loaded;
  const TextForm form = DetectTextForm(bytes, encoding);
  loaded.form = form;
  // Nothing after the end is judged, converted or counted.
  const EarlyEnd end = FindEnd(bytes, form);
  if (end.why != TextEnd::FileEnd) {
    loaded.end = end.why;
    loaded.endByte = end.at;
    loaded.bytesAfter = bytes.size() - end.at;
    bytes = bytes.substr(0, end.at);
  }
  loaded.notSjis = encoding == TextEncoding::Auto && form == TextForm::Sjis && !ReadsAsCp932(bytes);
  // A Shift-JIS text with nothing to move or count is taken as it stands, without a copy.
  Cp932Text converted;
  const bool asItStands = form == TextForm::Sjis && !SjisNeedsPlacing(bytes);
  if (!asItStands) converted = TextToCp932(bytes, form);
  const std::string_view sjis = asItStands ? bytes : std::string_view(converted.bytes);
  if (loaded.end != TextEnd::FileEnd)
    loaded.endLine = static_cast<uint32_t>(std::count(sjis.begin(), sjis.end(), kLineFeed) + 1);

  // Carriage returns vanish wherever they stand; ^Z, 0xFF and the end of the
  // text read as the end mark.
  uint8_t* text = textBuffer;
  std::vector<std::pair<size_t, LostCharacter>> lostAt;  // where each lost character was stored
  const std::vector<LostCharacter>& lost = converted.lost;
  auto next = lost.begin();
  size_t count = 0, skipped = 0;
  bool sawLineFeed = false;
  size_t lastLineFeed = 0;
  for (size_t i = 0;; ++i) {
    if (i < sjis.size() && sjis[i] == kCarriageReturn) continue;
    if (i == sjis.size() || EndsText(sjis[i])) {
      text[count] = EndOfTextMark;
      break;
    }
    const bool isLost = next != lost.end() && next->at == i;
    if (isLost) ++next;
    if (skipped < from) {
      ++skipped;
      continue;
    }
    if (isLost) lostAt.push_back({count, *(next - 1)});
    text[count] = static_cast<uint8_t>(sjis[i]);
    if (++count == static_cast<size_t>(kTextLimit)) {
      const size_t cut = sawLineFeed ? lastLineFeed + 1 : CharacterBoundaryCut(text);
      text[cut] = EndOfTextMark;
      loaded.load = TextLoad::Cut;
      count = cut;
      break;
    }
    if (sjis[i] == kLineFeed) {
      sawLineFeed = true;
      lastLineFeed = count - 1;
    }
  }
  for (const auto& [at, character] : lostAt)
    if (at < count) loaded.lost.push_back(character);
  loaded.length = count;
  return loaded;
}

namespace {
LoadedText CannotOpen() {
  LoadedText loaded;
  loaded.load = TextLoad::CannotOpen;
  return loaded;
}
}  // namespace

LoadedText LoadTextFile(const std::string& path, TextEncoding encoding, uint8_t* textBuffer, size_t from) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotOpen();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A file is read into a buffer of its size, a byte more to meet its end at
  // once; what does not say its size (a pipe, a device) grows as it comes.
  struct stat st {};
  size_t room = 8192;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    room = std::min(static_cast<size_t>(st.st_size), kFileReadLimit - 1) + 1;
  std::string bytes(room, '\0');
  size_t done = 0;
  while (done < kFileReadLimit) {
    if (done == bytes.size()) bytes.resize(std::min(2 * bytes.size(), kFileReadLimit));
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A file that opens but cannot be read (a directory, an I/O error) would
    // otherwise pass as a shorter text.
    if (n < 0) return CannotOpen();
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // One byte more tells a file that goes on beyond the limit.
  char more;
  const bool beyond = done == kFileReadLimit && ::read(fd, &more, 1) == 1;
  bytes.resize(done);
  LoadedText loaded = LoadText(bytes, encoding, textBuffer, from);
  if (beyond && loaded.end == TextEnd::FileEnd && loaded.load == TextLoad::Whole) {
    loaded.end = TextEnd::ReadLimit;
    loaded.endByte = done;
    loaded.endLine = static_cast<uint32_t>(std::count(textBuffer, textBuffer + loaded.length, kLineFeed) + 1);
  }
  return loaded;
}

}  // namespace rovak
