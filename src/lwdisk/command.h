// The lwdisk command: format, ls, check, convert, put and rm on LANWORD disk images.
#pragma once
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/terminal_charset.h"

namespace rovak::lwdisk {


// Runs one command line (without the program name). What it prints goes to
// `out` and `err`, disk text in the terminal's `charset`. Returns the exit status: 0, or 1 after a
// failure, a usage error or a check that found faults.
// Documents written get the date and time of `clock`, the system's when none is given.
int RunLwdisk(const std::vector<std::string>& args, std::string& out, std::string& err, TerminalCharset charset,
              const Clock* clock = nullptr);

}  // namespace rovak::lwdisk
