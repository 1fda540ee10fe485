// The lwdisk command: format, ls, info, cat, get, put, rm, check, convert, print and preview on LANWORD disk images.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/terminal_charset.h"

namespace rovak::lwdisk {

// Runs one command line (without the program name). What it prints goes to
// `out` and `err`, disk text in the terminal's `charset`; `columns` is the
// terminal's width, 0 for none (a pipe or a file). Returns the exit status: 0, or 1 after a failure, a usage
// error, a check that found faults or a document that could not be read whole.
// Documents written get the date and time of `clock`, the system's when none is given.
// `readInput` reads standard input for an operand "-", whole or up to the
// number of bytes it is given (none: it cannot be read). `outIsTerminal`:
// standard output is a terminal, whose charset cat's texts then take.
// `progress` shows a line of how far a long run is on a terminal (none:
// there is no terminal).
int RunLwdisk(const std::vector<std::string>& args, std::string& out, std::string& err, TerminalCharset charset,
              const Clock* clock = nullptr, int columns = 80,
              std::function<bool(std::string&, size_t)> readInput = {}, bool outIsTerminal = false,
              std::function<void(const std::string&)> progress = {});

}  // namespace rovak::lwdisk
