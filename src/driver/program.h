#pragma once
#include <string>
#include <vector>
namespace rovak {
struct Run;

// Thrown to end the program; main restores the console and returns the status.
struct ProgramEnd {
  int status;
};

// Exit statuses.
constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;

// The whole run over the program's arguments (file names and "/X" options);
// returns the exit status of a normal end, throws ProgramEnd on every other.
int RunProgram(Run& run, const std::vector<std::string>& arguments);
void ReadCommandLine(Run& run, const std::vector<std::string>& arguments);
// The writing steps after the last confirmation: the cylinder list, the old
// document's release, the body, the tables and the index record.
void WriteDocument(Run& run);
[[noreturn]] void AbortProgram(Run& run);
void DrawTitleLines(Run& run);
}  // namespace rovak
namespace rovak {
// Puts the values the command line gave over the starting values the selection step set.
void ApplyFormatOptions(Run& run);
}  // namespace rovak
