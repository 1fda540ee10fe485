/*
 * Starts a program on the slave side of a pseudo-terminal and plays the user on the master side.
 * Send writes the keys; ReadSome does all the reading of the master and appends to one output that
 * is never cleared, which WaitFor searches. The parent holds the slave open too, so Stty can still
 * examine the terminal after the program has ended.
 */
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace rovak::test {

PtyRun::PtyRun(const std::string& binary, const std::vector<std::string>& args, const std::string& lang,
               const std::vector<std::string>& env) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  slaveName_ = name;
  // Taken before the fork, while the program cannot yet have changed the terminal's settings.
  sttyBefore_ = Stty();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    ::close(master_);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::setenv("LANG", lang.c_str(), 1);
    ::setenv("LC_ALL", lang.c_str(), 1);
    ::setenv("TERM", "xterm", 1);
    // putenv keeps the pointer itself, which stays valid until execv. Coming after the setenv
    // calls, these settings can override LANG or TERM.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
}

PtyRun::~PtyRun() {
  // A status below 0 means that Wait has not reaped the child. Once it has, the process number may
  // belong to another process and must not be signalled.
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::string PtyRun::Stty() const {
  std::string out;
  if (FILE* p = ::popen(("stty -a -F " + slaveName_ + " 2>&1").c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

void PtyRun::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the rest is offered again.
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool PtyRun::ReadSome(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<size_t>(n));
  return true;
}

bool PtyRun::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // Searches the whole output, so text that came before the call counts at once.
  while (output_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    ReadSome(static_cast<int>(left.count()));
  }
  return true;
}

void PtyRun::Drain(std::chrono::milliseconds quiet) {
  // `quiet` is the silence that ends the loop, not a limit on the total time.
  while (ReadSome(static_cast<int>(quiet.count()))) {
  }
}

int PtyRun::Wait(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      Drain(std::chrono::milliseconds(50));
      // Death by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    // Paces the loop and also empties the terminal, since a program blocked on a full one would
    // not end.
    ReadSome(20);
  }
}

}  // namespace rovak::test
