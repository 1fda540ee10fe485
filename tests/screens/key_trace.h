// A scripted console that notes the screen at every key read. Running out of
// keys is a test failure rather than an ESC, so a prompt that never ends
// cannot hang a test.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/scripted_console.h"

namespace rovak::test {

class KeyTrace : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  uint8_t ReadKey() override {
    if (keysLeft() == 0) throw std::runtime_error("out of keys");
    at.emplace_back(screen().row(), screen().column());
    seen.push_back(screen());
    return ScriptedConsole::ReadKey();
  }
  std::vector<std::pair<int, int>> at;  // the cursor at each read
  std::vector<Screen> seen;             // the screen at each read
};

}  // namespace rovak::test
