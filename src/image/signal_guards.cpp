/*
 * Each guard's constructor saves the signal state it replaces in before_ and its destructor puts
 * that back, unless KeepHeld was called, so nested guards must end in reverse order.
 */
#include "image/signal_guards.h"

namespace rovak {

EndSignalsHeld::EndSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kEndSignals) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}

EndSignalsHeld::~EndSignalsHeld() {
  if (!kept_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

// sigismember gives -1 for an invalid signal number, which counts as not held.
bool EndSignalsHeld::HeldBefore(int sig) const { return sigismember(&before_, sig) == 1; }

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &before_, nullptr); }

}  // namespace rovak
