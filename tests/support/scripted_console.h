// A console for tests: keys from a script (its end reads as ESC), output kept,
// and a byte-grid screen that interprets the program's escape sequences.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "screens/console.h"

namespace rovak::test {

// 24 rows of 80 byte cells, as the PC-98 text screen holds Shift-JIS.
class Screen {
 public:
  Screen();
  void Feed(std::string_view bytes);
  // The bytes of row `row` (1-24) from `column` (1-80), `length` cells.
  std::string Text(int row, int column, int length) const;
  std::string Row(int row) const;  // the whole row, trailing blanks cut
  int row() const { return row_; }
  int column() const { return column_; }
  int bells() const { return bells_; }
  bool cursorHidden() const { return hidden_; }
  void Clear();

 private:
  std::array<std::string, 24> cells_;
  int row_ = 1, column_ = 1;
  int bells_ = 0;
  bool hidden_ = false;
  std::string pending_;  // an unfinished escape sequence
};

class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::string keys = {}) : keys_(std::move(keys)) {}
  void Write(std::string_view sjis) override {
    output_.append(sjis);
    screen_.Feed(sjis);
  }
  uint8_t ReadKey() override {
    ++keysRead_;
    if (next_ >= keys_.size()) return key::kEscape;
    return static_cast<uint8_t>(keys_[next_++]);
  }
  bool InputEnded() const override { return next_ >= keys_.size(); }
  void ReadFunctionKeys(FunctionKeyTable& t) override { t = table_; }
  void WriteFunctionKeys(const FunctionKeyTable& t) override {
    table_ = t;
    ++tableWrites_;
  }

  void AddKeys(std::string_view k) { keys_.append(k); }
  const std::string& output() const { return output_; }
  const Screen& screen() const { return screen_; }
  Screen& screen() { return screen_; }
  const FunctionKeyTable& table() const { return table_; }
  int tableWrites() const { return tableWrites_; }
  size_t keysLeft() const { return keys_.size() - next_; }
  void ClearOutput() { output_.clear(); }

 private:
  std::string keys_;
  size_t next_ = 0;
  int keysRead_ = 0;
  std::string output_;
  Screen screen_;
  FunctionKeyTable table_ = DefaultFunctionKeys();
  int tableWrites_ = 0;
};

}  // namespace rovak::test
