#include "convert/text_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
  // Each mark looked for on its own: one pass of the C library's search each.
  size_t at = bytes.find(kEndOfFileMark);
  if (form == TextForm::Sjis)
    at = std::min(at, bytes.substr(0, at).find(static_cast<char>(EndOfTextMark)));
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
  // text read as the end mark. Between a carriage return, a lost character and
  // the next, the bytes go over as one piece.
  uint8_t* text = textBuffer;
  std::vector<std::pair<size_t, LostCharacter>> lostAt;  // where each lost character was stored
  const std::vector<LostCharacter>& lost = converted.lost;
  auto next = lost.begin();
  const size_t ends = std::min(sjis.find(kEndOfFileMark), sjis.find(static_cast<char>(EndOfTextMark)));
  const std::string_view kept = sjis.substr(0, ends);
  size_t count = 0, skipped = 0;
  bool sawLineFeed = false;
  size_t lastLineFeed = 0;
  // Stores what is left of kept[i, j) after the `from` bytes skipped; false
  // when the text is full and cut.
  auto take = [&](size_t i, size_t j) {
    const size_t skip = std::min(j - i, from - skipped);
    skipped += skip;
    i += skip;
    const size_t n = std::min(j - i, static_cast<size_t>(kTextLimit) - count);
    std::memcpy(text + count, kept.data() + i, n);
    // The byte that fills the text is stored but, as the cut comes first, not looked at.
    const bool fills = count + n == static_cast<size_t>(kTextLimit);
    const size_t looked = n - (fills && n > 0 ? 1 : 0);
    if (const void* lf = ::memrchr(kept.data() + i, kLineFeed, looked)) {
      sawLineFeed = true;
      lastLineFeed = count + static_cast<size_t>(static_cast<const char*>(lf) - (kept.data() + i));
    }
    count += n;
    if (!fills) return true;
    const size_t cut = sawLineFeed ? lastLineFeed + 1 : CharacterBoundaryCut(text);
    text[cut] = EndOfTextMark;
    loaded.load = TextLoad::Cut;
    count = cut;
    return false;
  };
  size_t i = 0;
  for (;;) {
    // (A lost character is never a carriage return; were one, it would be passed as one.)
    const bool waits = next != lost.end() && next->at >= i;
    const size_t stop = std::min(waits ? next->at : kept.size(), kept.size());
    const size_t cr = kept.substr(0, stop).find(kCarriageReturn, i);
    const size_t j = std::min(cr, stop);
    if (!take(i, j)) break;
    i = j;
    if (i == kept.size()) {
      text[count] = EndOfTextMark;
      break;
    }
    if (i == cr) {
      ++i;
      continue;
    }
    // A lost character: stored where it falls, its place kept.
    ++next;
    if (skipped < from) {
      ++skipped;
      ++i;
      continue;
    }
    lostAt.push_back({count, *(next - 1)});
    if (!take(i, i + 1)) break;
    ++i;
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
