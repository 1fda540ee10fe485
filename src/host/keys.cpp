#include "host/keys.h"

namespace rovak {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;
const std::string kPasteStart = "\x1b[200~";
const std::string kPasteEnd = "\x1b[201~";
}  // namespace

void KeyDecoder::Feed(const uint8_t* bytes, size_t count) {
  input_.append(reinterpret_cast<const char*>(bytes), count);
}

void KeyDecoder::Send(int entry) {
  for (int i = 0; i < fkey::kEditingEntry && table_[entry + i]; ++i) keys_.push_back(table_[entry + i]);
}

// A control sequence: ESC [, parameter and intermediate bytes, one final byte.
size_t KeyDecoder::SequenceEnd(size_t from) const {
  for (size_t i = from; i < input_.size(); ++i) {
    auto b = static_cast<uint8_t>(input_[i]);
    if (b >= 0x40 && b <= 0x7E) return i + 1;
    if (b < 0x20 || b > 0x3F) return i;  // a byte no sequence holds: the sequence ends before it
  }
  return 0;
}

KeyDecoder::Parse KeyDecoder::DecodeOne(bool idle) {
  if (inPaste_) {
    size_t end = input_.find(kPasteEnd);
    if (end == std::string::npos) {
      // Keep a tail that may be the start of the end marker.
      size_t keep = std::min(input_.size(), kPasteEnd.size() - 1);
      input_.erase(0, input_.size() - keep);
      return Parse::Incomplete;
    }
    input_.erase(0, end + kPasteEnd.size());
    inPaste_ = false;
    return Parse::Key;
  }
  auto b = static_cast<uint8_t>(input_[0]);
  if (b != kEsc) {
    input_.erase(0, 1);
    keys_.push_back(b == kDel ? key::kBackspace : b);
    return Parse::Key;
  }
  if (input_.size() == 1) {
    if (!idle) return Parse::Incomplete;
    input_.clear();
    keys_.push_back(key::kEscape);
    return Parse::Key;
  }
  auto second = static_cast<uint8_t>(input_[1]);
  if (second == 'O') {  // SS3: one more byte names the key
    if (input_.size() < 3) {
      if (!idle) return Parse::Incomplete;
      input_.clear();
      return Parse::Key;
    }
    switch (input_[2]) {
      case 'A': Send(fkey::kUp); break;
      case 'B': Send(fkey::kDown); break;
      case 'C': Send(fkey::kRight); break;
      case 'D': Send(fkey::kLeft); break;
      default: break;  // F1 to F4 and the keypad: not the program's keys
    }
    input_.erase(0, 3);
    return Parse::Key;
  }
  if (second != '[') {  // ESC, then a key of its own
    input_.erase(0, 1);
    keys_.push_back(key::kEscape);
    return Parse::Key;
  }
  // The Linux console sends F1 to F5 as ESC [ [ and a letter.
  size_t end = input_.size() > 2 && input_[2] == '[' ? (input_.size() > 3 ? 4 : 0) : SequenceEnd(2);
  if (end == 0) {
    if (!idle) return Parse::Incomplete;
    input_.clear();  // a sequence cut short is dropped, never delivered as ESC
    return Parse::Key;
  }
  std::string seq = input_.substr(0, end);
  if (seq == "\x1b[M") {  // an old-style mouse report carries three raw bytes
    if (input_.size() < end + 3) {
      if (!idle) return Parse::Incomplete;
      input_.clear();
      return Parse::Key;
    }
    end += 3;
  }
  input_.erase(0, end);
  if (seq == kPasteStart) {
    inPaste_ = true;
  } else if (seq == "\x1b[A" || seq == "\x1b[1A") {
    Send(fkey::kUp);
  } else if (seq == "\x1b[B" || seq == "\x1b[1B") {
    Send(fkey::kDown);
  } else if (seq == "\x1b[C") {
    Send(fkey::kRight);
  } else if (seq == "\x1b[D") {
    Send(fkey::kLeft);
  } else if (seq == "\x1b[2~") {
    Send(fkey::kIns);
  } else if (seq == "\x1b[3~") {
    Send(fkey::kDel);
  }
  return Parse::Key;
}

std::optional<uint8_t> KeyDecoder::Next(bool idle) {
  while (keys_.empty() && !input_.empty())
    if (DecodeOne(idle) == Parse::Incomplete) break;
  if (keys_.empty()) return std::nullopt;
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace rovak
