// Signal dispositions held while files are written: the ending signals
// waiting, and the file-size limit's signal turned into an error that is said.
#pragma once
#include <signal.h>

namespace rovak {

// The signals that end a run.
inline constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// The ending signals wait while this lives; one that came meanwhile takes its
// course once the mask from before is back.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

  // Whether `sig` was already held before: then it is not this hold's to answer.
  bool HeldBefore(int sig) const;
  // The signals stay held after this one is gone, till the program ends.
  void KeepHeld() { kept_ = true; }

 private:
  sigset_t before_;
  bool kept_ = false;
};

// Under a file-size limit a write fails with EFBIG and is said, instead of
// the limit's signal ending the run without a word.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction before_ {};
};

}  // namespace rovak
