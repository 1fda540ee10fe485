// The program's fixed sequence of steps and its command line.
#pragma once
#include <string>
#include <vector>

#include "base/program_end.h"
#include "convert/body_writer.h"
#include "convert/document_writer.h"
#include "convert/text_loader.h"
#include "floppy/sector_io.h"
#include "rules/format_rules.h"

namespace rovak {
struct Run;

// How a run ended, for the command to say after the screens.
struct RunReport {
  enum class End {
    Cancelled,    // at a prompt, by ESC or the end of the keys; nothing written
    Written,      // the document is on the disk, whole or `cut`
    CannotOpen,   // the text file could not be read
    NoFreeSpace,  // no cylinder to write to
    NoMemory,     // TextBuffer could not be had
    DiskError,    // a transfer failed at `failed`
    IndexFull,    // the new-document row found no free slot up to 45; nothing written
    SlotBeyond,   // the document chosen lies in slot `indexNumber`, beyond 45; nothing written
  };
  End end = End::Cancelled;
  int unit = -1;  // the drive unit chosen, -1 before a drive was chosen
  // Written: the index record as it went onto the disk.
  int indexNumber = 0;
  bool newDocument = true;
  std::string documentId;
  std::vector<int> cylinders;
  int pages = 0;
  // The text did not all fit (the buffer or the disk): the bytes of the file
  // up to where the written text stops, of all its bytes, and the line it stops after.
  bool cut = false;
  size_t fileBytesWritten = 0;
  size_t fileBytes = 0;
  int linesWritten = 0;
  LoadedText text;     // Written: what the loader said of the text
  std::vector<int> unreadSlots;  // index slots the writer's guard could not read
  DriveStatus failed;  // DiskError
};

// The whole run over the program's arguments (file names and "/X" options);
// returns the exit status of a normal end, throws ProgramEnd on every other.
// `report` says how it ended either way.
int RunProgram(Run& run, const std::vector<std::string>& arguments, RunReport& report);
int RunProgram(Run& run, const std::vector<std::string>& arguments);
// The text file and the "/X" options (rules/format_rules.h reads them) into the run.
void ReadCommandLine(Run& run, const std::vector<std::string>& arguments);
// The input file, by its host path.
void SetInputFile(Run& run, const std::string& path);
// LoadTextFile of the input file into TextBuffer, with its messages; a file
// that cannot be read ends the program.
TextLoad LoadTextFile(Run& run);
// The writing steps after the last confirmation, with their messages: the
// cylinder list, the old document's release, the body, the tables and the
// index record; the index slots the guard could not read go to `unreadSlots`.
WriteOutcome WriteDocument(Run& run, std::vector<int>& unreadSlots);
// Shows on row 19 each cylinder the body writer takes, behind its label.
CylinderTaken ShowWriteCylinders(Run& run);
// The disk error report: the failing address and a message chosen by the
// status; resets the drive, restores the keys and ends the program.
[[noreturn]] void ReportDiskError(Run& run, const DiskError& error);
}  // namespace rovak
