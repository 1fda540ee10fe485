#include "host/terminal.h"

#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>

#include "base/sjis.h"
#include "base/charset.h"

namespace rovak {

namespace {
constexpr int kEscapeWaitMs = 100;  // a lone ESC is told from a sequence's start by this pause
constexpr char kLeaveTerminal[] = "\x1b[m\x1b[?25h\x1b[24;80H\r\n";

// What a signal handler needs to give the terminal back.
int gRestoreFd = -1;
termios gSaved{};
volatile sig_atomic_t gModePending = 0;    // the input terminal's mode is to be restored
volatile sig_atomic_t gScreenPending = 0;  // the output terminal's cursor and attributes
// SIGINT cannot come from the keyboard in raw mode, but kill can send it.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void OnEndSignal(int sig) {
  if (gModePending) ::tcsetattr(gRestoreFd, TCSANOW, &gSaved);
  if (gScreenPending) WriteAll(STDOUT_FILENO, kLeaveTerminal, sizeof kLeaveTerminal - 1);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

char32_t DecodeUtf8(const std::string& s) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (s.empty()) return 0;
  if (b(0) < 0x80) return b(0);
  if (s.size() >= 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (s.size() >= 3 && (b(0) & 0xF0) == 0xE0) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  if (s.size() >= 4) return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  return 0;
}

// Columns a character takes in a terminal, whatever the locale: UTF-8 and
// EUC-JP terminals alike draw the East Asian ambiguous ones narrow by default.
int TerminalWidth(char32_t cp) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) return ::wcwidth(static_cast<wchar_t>(cp));
  const locale_t old = ::uselocale(utf8);
  const int width = ::wcwidth(static_cast<wchar_t>(cp));
  ::uselocale(old);
  return width;
}
}  // namespace


void TerminalOutput::Sequence(const std::string& seq, std::string& out) {
  if (seq == "\x1b[>5h") {
    out += "\x1b[?25l";
  } else if (seq == "\x1b[>5l") {
    out += "\x1b[?25h";
  } else if (seq == "\x1b[2J") {
    out += "\x1b[2J\x1b[H";  // the PC-98 console homes the cursor as it clears
    column_ = 1;
  } else {
    out += seq;
    if (seq.back() == 'H') {
      auto semi = seq.find(';');
      column_ = semi == std::string::npos ? 1 : std::atoi(seq.c_str() + semi + 1);
      if (column_ < 1) column_ = 1;
    }
  }
}

TerminalOutput::Shown TerminalOutput::Show(std::string_view bytes) const {
  Shown s;
  const std::string utf8 = SjisCharForTerminal(bytes, TerminalCharset::Utf8);
  const char32_t cp = utf8.empty() ? U'?' : DecodeUtf8(utf8);
  std::string shown = charset_ == TerminalCharset::Utf8 ? utf8 : SjisCharForTerminal(bytes, charset_);
  // No character, or a C1 control: never let it reach the terminal.
  // (No character of the code takes more than the slot's four bytes.)
  if (shown.empty() || (cp >= 0x80 && cp <= 0x9F) || shown.size() > sizeof s.bytes) shown.assign(bytes.size(), '?');
  else if (const int width = TerminalWidth(cp); width >= 0 && width != static_cast<int>(bytes.size()) && shown.size() > 1)
    s.placed = true;
  s.size = static_cast<uint8_t>(shown.size());
  shown.copy(s.bytes, sizeof s.bytes);
  return s;
}

void TerminalOutput::Character(std::string_view bytes, std::string& out) {
  column_ += static_cast<int>(bytes.size());
  if (charset_ == TerminalCharset::Sjis) {
    out.append(bytes);
    return;
  }
  const auto code = static_cast<uint16_t>(bytes.size() == 2 ? static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1])
                                                             : static_cast<uint8_t>(bytes[0]));
  Shown& slot = shown_[(code ^ code >> 8) % kShownSlots];
  if (slot.code != code) {
    slot = Show(bytes);
    slot.code = code;
  }
  out.append(slot.bytes, slot.size);
  if (slot.placed) out += "\x1b[" + std::to_string(column_) + "G";
}

std::string TerminalOutput::Translate(std::string_view sjis) {
  std::string out;
  Translate(sjis, out);
  return out;
}

void TerminalOutput::Translate(std::string_view sjis, std::string& out) {
  for (char ch : sjis) {
    auto b = static_cast<uint8_t>(ch);
    if (!pending_.empty() && pending_[0] == '\x1b') {
      pending_ += ch;
      if (pending_.size() == 2 && ch != '[') {  // not a control sequence: pass both bytes
        out += pending_;
        pending_.clear();
      } else if (pending_.size() > 2 && b >= 0x40 && b <= 0x7E) {
        Sequence(pending_, out);
        pending_.clear();
      }
      continue;
    }
    if (!pending_.empty()) {  // a lead byte waits for its trail byte
      bool trail = b >= 0x40 && b <= 0xFC && b != 0x7F;
      if (trail) pending_ += ch;
      Character(pending_, out);
      pending_.clear();
      if (trail) continue;
    }
    if (b == 0x1B) {
      pending_ = ch;
    } else if (b < 0x20 || b == 0x7F) {
      out += ch;
      if (b == '\n' || b == '\r') column_ = 1;
      else if (b == '\b' && column_ > 1) --column_;
    } else if (IsSjisLead(b)) {
      pending_ = ch;
    } else {
      Character(std::string_view(&ch, 1), out);
    }
  }
}

TerminalConsole::TerminalConsole(int inFd, int outFd, TerminalCharset charset)
    : in_(inFd), out_(outFd), output_(charset) {
  if (::isatty(in_) && ::tcgetattr(in_, &saved_) == 0) {
    termios raw = saved_;
    // No echo, no line editing, no signal keys: CTRL+C arrives as 0x03 and
    // RETURN as 0x0D. Output processing stays, so a line feed still returns the carriage.
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gRestoreFd = in_;
    gSaved = saved_;
    gModePending = 1;
    // TCSANOW keeps the keys typed ahead.
    raw_ = ::tcsetattr(in_, TCSANOW, &raw) == 0;
  }
  outTty_ = out_ == STDOUT_FILENO && ::isatty(out_);
  gScreenPending = outTty_;
  if (raw_ || outTty_)
    for (int sig : kEndSignals) std::signal(sig, OnEndSignal);
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  gModePending = 0;
  gScreenPending = 0;
  if (raw_) ::tcsetattr(in_, TCSANOW, &saved_);
  if (raw_ || outTty_)
    for (int sig : kEndSignals) std::signal(sig, SIG_DFL);
  // The last screen and the way back in one write.
  if (::isatty(out_)) pending_.append(kLeaveTerminal, sizeof kLeaveTerminal - 1);
  Flush();
}

void TerminalConsole::Write(std::string_view sjis) { output_.Translate(sjis, pending_); }

void TerminalConsole::Flush() {
  WriteAll(out_, pending_.data(), pending_.size());
  pending_.clear();
}

void TerminalConsole::WriteFunctionKeys(const FunctionKeyTable& table) {
  table_ = table;
  decoder_.SetTable(table);
}

uint8_t TerminalConsole::ReadKey() {
  Flush();
  for (;;) {
    if (auto k = decoder_.Next(ended_)) return *k;
    if (ended_) {  // a script that runs out of keys cancels the run
      ranOut_ = true;
      return key::kEscape;
    }
    if (decoder_.Waiting()) {
      pollfd p{in_, POLLIN, 0};
      int r = ::poll(&p, 1, kEscapeWaitMs);
      if (r == 0) {
        if (auto k = decoder_.Next(true)) return *k;
        continue;
      }
    }
    uint8_t buf[256];
    ssize_t n = ::read(in_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    decoder_.Feed(buf, static_cast<size_t>(n));
  }
}

}  // namespace rovak
