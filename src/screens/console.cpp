#include "screens/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/charset.h"
#include "base/program_end.h"
#include "screens/run_state.h"

namespace rovak {

void ReadFunctionKeys(Run& run, FunctionKeyTable& table) { run.console.ReadFunctionKeys(table); }

void WriteFunctionKeys(Run& run, const FunctionKeyTable& table) { run.console.WriteFunctionKeys(table); }

void RestoreFunctionKeys(Run& run) {
  if (run.functionKeysChanged) WriteFunctionKeys(run, run.savedFunctionKeys);
}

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
      const int unit = letter - 'B';
      run.disk.drive.driveUnit = static_cast<uint16_t>(unit);
      run.disk.device = run.units[unit];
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
uint8_t ReadKeyOrBreak(Run& run) {
  if (run.console.InputEnded() && run.keysAfterInputEnded++ > 0) AbortProgram(run);
  return run.console.ReadKey();
}

uint8_t ReadKey(Run& run) {
  const uint8_t k = ReadKeyOrBreak(run);
  if (k == key::kBreak) AbortProgram(run);
  return k;
}

void PrintDriveStatus(Run& run) { Print(run, DriveStatusLine(StatusOf(run.disk.drive))); }

void AbortProgram(Run& run) {
  Print(run, "\x07\n\n");
  MoveTo(run, 21, 1);
  PrintDriveStatus(run);
  MoveTo(run, 22, 1);
  Print(run, Sjis("中断しました。・・・・・"));
  RestoreFunctionKeys(run);
  throw ProgramEnd{kExitFailed};
}

void DrawTitleLines(Run& run) {
  constexpr size_t kWidth = 80;
  MoveTo(run, 1, 1);
  PrintF(run, "\x1b[4%dm", 6);
  std::string title = Sjis("【 ROVAK Ver0.1 MS-DOSﾃｷｽﾄ→LANWORDｺﾝﾊﾞｰﾀ 】  (c) ROVAK developers");
  title.resize(kWidth, ' ');
  Print(run, title);
  MoveTo(run, 24, 1);
  Print(run, std::string(68, ' ') + Sjis("ESC:終了") + std::string(4, ' '));
  Print(run, "\x1b[m");
}

}  // namespace rovak
