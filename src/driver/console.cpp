#include "driver/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/codes.h"
#include "driver/program.h"
#include "driver/run_state.h"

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

void SetStringField(uint8_t* field, int width, const char* text) {
  std::memset(field, 0, width);
  std::memcpy(field, text, std::strlen(text) + 1);
}

void ReadFunctionKeys(Run& run, FunctionKeyTable& table) { run.console.ReadFunctionKeys(table); }

void WriteFunctionKeys(Run& run, const FunctionKeyTable& table) { run.console.WriteFunctionKeys(table); }

// The host's assignment list is the set of units given a disk image; unit u
// is offered as the letter "B" + u, in letter order.
void BuildDriveList(Run& run) {
  int n = 0;
  for (int unit = 0; unit < kDriveUnits; ++unit)
    if (run.units[unit]) run.driveLetters[n++] = static_cast<char>((0x90 + unit) - 0x4E);
  run.driveLetters[n] = 0;
}

int ChooseDrive(Run& run, uint8_t letter) {
  for (const char* p = run.driveLetters; *p; ++p) {
    if (static_cast<uint8_t>(*p) == letter) {
      run.drive.driveUnit = static_cast<uint16_t>(letter - 'B');
      return 1;
    }
  }
  Bell(run);
  return 0;
}

int AskYesNo(Run& run) {
  uint8_t k = ReadKey(run);
  if (k == key::kEscape) return -1;
  if (k == 'Y' || k == 'y') return 1;
  MoveTo(run, 16, 1);
  return 0;
}

void Print(Run& run, std::string_view sjis) { run.console.Write(sjis); }

void PrintF(Run& run, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    run.console.Write(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  va_end(again);
}

void MoveTo(Run& run, int row, int column) { PrintF(run, "\x1b[%d;%dH", row, column); }

void Bell(Run& run, int times) { run.console.Write(std::string(times, static_cast<char>(key::kBell))); }

// Once the keys have run out, the ESC that follows cancels the run: where ESC
// only leaves a field of the form, the next key read ends it, so a script that
// stops early never keeps the program waiting or spinning.
uint8_t ReadKey(Run& run) {
  if (run.console.InputEnded() && run.keysAfterInputEnded++ > 0) AbortProgram(run);
  return run.console.ReadKey();
}

// Only whole characters pass: a control byte, a byte that is no character on
// its own (0x80, 0xA0, 0xFD to 0xFF) and a lead byte without its trail byte
// become "?", so that no terminal, whatever its code, sees a control sequence.
std::string DataText(std::string_view bytes) {
  std::string out(bytes);
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    if (IsSjisLead(b) && i + 1 < out.size() && IsSjisTrail(static_cast<uint8_t>(out[i + 1]))) {
      ++i;
    } else if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0xA0) || b >= 0xE0) {
      out[i] = '?';
    }
  }
  return out;
}

}  // namespace rovak
