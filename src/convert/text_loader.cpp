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
// More of a file than the buffer can ever take, even from UTF-16 with CR LF
// line ends; a longer file is read this far, like a device that never ends.
constexpr size_t kFileReadLimit = size_t{16} << 20;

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
}  // namespace

LoadedText LoadText(std::string_view bytes, TextEncoding encoding, uint8_t* textBuffer, size_t from) {
  // A text read byte by byte (Shift-JIS, UTF-8) ends at its first ^Z or 0xFF
  // before it is converted, so that nothing after them is judged or counted;
  // in UTF-16 those bytes are parts of characters, and a ^Z character ends it.
  TextForm form = DetectTextForm(bytes, encoding);
  if (form != TextForm::Utf16Le && form != TextForm::Utf16Be) {
    size_t end = 0;
    while (end < bytes.size() && !EndsText(bytes[end])) ++end;
    if (end < bytes.size()) {
      bytes = bytes.substr(0, end);
      form = DetectTextForm(bytes, encoding);  // judged by what is left
    }
  }
  // A Shift-JIS text is taken as it stands, without a copy.
  Cp932Text converted;
  if (form != TextForm::Sjis) converted = TextToCp932(bytes, form);
  const std::string_view sjis = form == TextForm::Sjis ? bytes : std::string_view(converted.bytes);
  const std::vector<size_t>& substitutes = converted.substitutes;

  // Carriage returns vanish wherever they stand; ^Z, 0xFF and the end of the
  // text read as the end mark.
  uint8_t* text = textBuffer;
  LoadedText loaded;
  std::vector<size_t> substitutesAt;  // where each substitute was stored
  auto substitute = substitutes.begin();
  size_t count = 0, skipped = 0;
  bool sawLineFeed = false;
  size_t lastLineFeed = 0;
  for (size_t i = 0;; ++i) {
    if (i < sjis.size() && sjis[i] == kCarriageReturn) continue;
    if (i == sjis.size() || EndsText(sjis[i])) {
      text[count] = EndOfTextMark;
      break;
    }
    const bool substituted = substitute != substitutes.end() && *substitute == i;
    if (substituted) ++substitute;
    if (skipped < from) {
      ++skipped;
      continue;
    }
    if (substituted) substitutesAt.push_back(count);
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
  for (size_t at : substitutesAt) loaded.substitutes += at < count;
  loaded.length = count;
  return loaded;
}

LoadedText LoadTextFile(const std::string& path, TextEncoding encoding, uint8_t* textBuffer, size_t from) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {TextLoad::CannotOpen};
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
    if (n < 0) return {TextLoad::CannotOpen};
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return LoadText(bytes, encoding, textBuffer, from);
}

}  // namespace rovak
