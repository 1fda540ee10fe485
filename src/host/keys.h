// Turns the bytes a terminal sends into the key codes the program tests.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "base/console.h"

namespace rovak {

class KeyDecoder {
 public:
  KeyDecoder() : table_(DefaultFunctionKeys()) {}
  // The editing keys send what this table holds for them.
  void SetTable(const FunctionKeyTable& table) { table_ = table; }
  void Feed(const uint8_t* bytes, size_t count);
  // The next key, if the bytes so far make one. With `idle` set no more bytes
  // are coming soon, so an ESC standing alone is a key and not a sequence's start.
  std::optional<uint8_t> Next(bool idle);
  // Bytes are held that may start a sequence.
  bool Waiting() const { return !input_.empty() && keys_.empty(); }

 private:
  enum class Parse { Key, Incomplete };
  Parse DecodeOne(bool idle);
  void Send(int entry);
  size_t SequenceEnd(size_t from) const;  // past the final byte, or 0 when incomplete

  FunctionKeyTable table_;
  std::string input_;         // bytes not yet decoded
  std::deque<uint8_t> keys_;  // decoded keys not yet taken
  bool inPaste_ = false;      // inside a bracketed paste, which is dropped whole
};

}  // namespace rovak
