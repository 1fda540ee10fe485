// The console on a host terminal: Shift-JIS out as the locale wants it, the
// PC-98 sequences mapped, keys decoded in raw mode, the terminal restored on every end.
#pragma once
#include <termios.h>

#include <string>

#include "base/console.h"
#include "host/keys.h"

namespace rovak {

// Carries the program's Shift-JIS stream to a terminal: converts it to UTF-8
// when asked, maps the PC-98 cursor sequences, and keeps every text at the
// column the layout expects where a character's width differs from its bytes.
class TerminalOutput {
 public:
  explicit TerminalOutput(bool utf8) : utf8_(utf8) {}
  std::string Translate(std::string_view sjis);

 private:
  void Character(std::string_view bytes, std::string& out);
  void Sequence(const std::string& seq, std::string& out);
  bool utf8_;
  std::string pending_;  // a sequence or a double-byte character not yet complete
  int column_ = 1;
};

class TerminalConsole final : public Console {
 public:
  // Input from `inFd`, in raw mode when it is a terminal; output to `outFd`.
  TerminalConsole(int inFd, int outFd);
  ~TerminalConsole() override;
  void Write(std::string_view sjis) override;
  uint8_t ReadKey() override;
  bool InputEnded() const override { return ended_; }
  void ReadFunctionKeys(FunctionKeyTable& table) override { table = table_; }
  void WriteFunctionKeys(const FunctionKeyTable& table) override;
  // Gives the terminal back as it was found; safe to call more than once.
  void Restore();

 private:
  int in_, out_;
  bool raw_ = false;
  bool restored_ = false;
  bool outTty_ = false;  // the signal handlers restore the screen on standard output
  bool ended_ = false;  // input is at its end: every further key is ESC
  termios saved_{};
  FunctionKeyTable table_ = DefaultFunctionKeys();
  KeyDecoder decoder_;
  TerminalOutput output_;
};

// Whether the locale's character set is UTF-8 (after setlocale(LC_ALL, "")).
bool LocaleIsUtf8();

}  // namespace rovak
