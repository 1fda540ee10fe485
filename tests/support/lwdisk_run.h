// One lwdisk command line run in the test's own process.
#pragma once
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/terminal_charset.h"
#include "lwdisk/command.h"

namespace rovak::test {

struct LwdiskResult {
  int status = -1;
  std::string out, err;
};

// Disk text in `charset`; documents written get the time of `clock`, the system's when none.
inline LwdiskResult Lwdisk(const std::vector<std::string>& args, TerminalCharset charset = TerminalCharset::Utf8,
                           const Clock* clock = nullptr) {
  LwdiskResult r;
  r.status = lwdisk::RunLwdisk(args, r.out, r.err, charset, clock);
  return r;
}

}  // namespace rovak::test
