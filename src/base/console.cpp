/*
 * Builds the starting function-key table, writing each editing key as a NUL-terminated string.
 */
#include "base/console.h"

#include <cstring>

namespace rovak {

FunctionKeyTable DefaultFunctionKeys() {
  FunctionKeyTable t{};
  auto set = [&](int at, const char* s) { SetStringField(t.data() + at, fkey::kEditingEntry, s); };
  set(fkey::kIns, "\x1bP");
  set(fkey::kDel, "\x1b" "D");
  set(fkey::kUp, "\x0b");
  set(fkey::kLeft, "\x08");
  set(fkey::kRight, "\x0c");
  set(fkey::kDown, "\x0a");
  set(fkey::kClr, "\x1a");
  set(fkey::kHome, "\x1e");
  return t;
}

// The text and its NUL must fit in width: at most 5 bytes for a 6-byte editing entry.
void SetStringField(uint8_t* field, int width, const char* text) {
  std::memset(field, 0, width);
  std::memcpy(field, text, std::strlen(text) + 1);
}

}  // namespace rovak
