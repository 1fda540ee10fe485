// The console on a host terminal: Shift-JIS out in the terminal's charset, the
// PC-98 sequences mapped, keys decoded in raw mode, the terminal restored on every end.
#pragma once
#include <termios.h>

#include <array>
#include <cstdint>
#include <string>

#include "base/console.h"
#include "base/terminal_charset.h"
#include "host/keys.h"

namespace rovak {

// Carries the program's Shift-JIS stream to a terminal: converts it to the
// terminal's charset, maps the PC-98 cursor sequences, and keeps every text at
// the column the layout expects where a character's width differs from its bytes.
class TerminalOutput {
 public:
  explicit TerminalOutput(TerminalCharset charset) : charset_(charset) {}
  // Appends what the terminal is to get to `out`.
  void Translate(std::string_view sjis, std::string& out);
  std::string Translate(std::string_view sjis);

 private:
  // What a character shows as, worked out at its first showing: a screen
  // shows its few characters many times, and each way through the
  // conversion costs more than the rest of the character.
  struct Shown {
    uint16_t code = 0;  // the Shift-JIS bytes, one or two; 0 for a slot not yet filled
    uint8_t size = 0;
    bool placed = false;  // the terminal's width differs: the cursor is set after it
    char bytes[4] = {};
  };
  static constexpr size_t kShownSlots = 256;

  void Character(std::string_view bytes, std::string& out);
  Shown Show(std::string_view bytes) const;
  void Sequence(const std::string& seq, std::string& out);
  TerminalCharset charset_;
  std::array<Shown, kShownSlots> shown_{};
  std::string pending_;  // a sequence or a double-byte character not yet complete
  int column_ = 1;
};

class TerminalConsole final : public Console {
 public:
  // Input from `inFd`, in raw mode when it is a terminal; output to `outFd`,
  // gathered and written at once before each key is read and at the end, so a screen is one write.
  TerminalConsole(int inFd, int outFd, TerminalCharset charset);
  ~TerminalConsole() override;
  void Write(std::string_view sjis) override;
  uint8_t ReadKey() override;
  bool InputEnded() const override { return ended_; }
  // An ESC was given for want of keys: the input had come to its end.
  bool KeysRanOut() const { return ranOut_; }
  void ReadFunctionKeys(FunctionKeyTable& table) override { table = table_; }
  void WriteFunctionKeys(const FunctionKeyTable& table) override;
  // Gives the terminal back as it was found; safe to call more than once.
  void Restore();

 private:
  void Flush();
  int in_, out_;
  bool raw_ = false;
  bool restored_ = false;
  bool outTty_ = false;  // the signal handlers restore the screen on standard output
  bool ended_ = false;  // input is at its end: every further key is ESC
  bool ranOut_ = false;
  termios saved_{};
  FunctionKeyTable table_ = DefaultFunctionKeys();
  KeyDecoder decoder_;
  TerminalOutput output_;
  std::string pending_;  // output not yet written
};

}  // namespace rovak
