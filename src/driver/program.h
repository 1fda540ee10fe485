// The program's fixed sequence of steps and its command line.
#pragma once
#include <string>
#include <vector>

#include "base/program_end.h"
#include "convert/body_writer.h"
#include "floppy/sector_io.h"

namespace rovak {
struct Run;

// The whole run over the program's arguments (file names and "/X" options);
// returns the exit status of a normal end, throws ProgramEnd on every other.
int RunProgram(Run& run, const std::vector<std::string>& arguments);
void ReadCommandLine(Run& run, const std::vector<std::string>& arguments);
// Whether an argument is a "/X" option rather than a file name.
bool IsOptionArgument(const std::string& arg);
// The input file, by its host path.
void SetInputFile(Run& run, const std::string& path);
// LoadTextFile of the input file into TextBuffer, with its messages; a file
// that cannot be read ends the program.
void LoadTextFile(Run& run);
// The writing steps after the last confirmation, with their messages: the
// cylinder list, the old document's release, the body, the tables and the index record.
void WriteDocument(Run& run);
// Shows on row 19 each cylinder the body writer takes, behind its label.
CylinderTaken ShowWriteCylinders(Run& run);
// The disk error report: the failing address and a message chosen by the
// status; resets the drive, restores the keys and ends the program.
[[noreturn]] void ReportDiskError(Run& run, const DiskError& error);
}  // namespace rovak
