// The console services the screens and the driver use, over the run's console,
// and the program's common screen pieces: the title lines and the abort path.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.h"

namespace rovak {

struct Run;

void ReadFunctionKeys(Run& run, FunctionKeyTable& table);
void WriteFunctionKeys(Run& run, const FunctionKeyTable& table);
// Puts the saved function-key table back once the program has changed it.
void RestoreFunctionKeys(Run& run);
void BuildDriveList(Run& run);
// 1 and the drive's unit and device taken when `letter` is offered, else the bell and 0.
int ChooseDrive(Run& run, uint8_t letter);
int AskYesNo(Run& run);

// Output and input over the console.
void Print(Run& run, std::string_view sjis);
void PrintF(Run& run, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MoveTo(Run& run, int row, int column);
void Bell(Run& run, int times = 1);
// One key. CTRL+C ends the run through the abort path, at every prompt and in
// every field: a person presses it to get out.
uint8_t ReadKey(Run& run);
// One key, CTRL+C passed on, for a prompt that shows a line of its own before it ends the run.
uint8_t ReadKeyOrBreak(Run& run);

// The drive-status line of the disk error report and the abort path, at the cursor.
void PrintDriveStatus(Run& run);
// Shows the drive status and "中断しました", restores the keys, ends with status 1.
[[noreturn]] void AbortProgram(Run& run);
void DrawTitleLines(Run& run);

}  // namespace rovak
