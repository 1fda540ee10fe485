// Runs a real binary in a pseudo-terminal of 80 columns and 24 rows.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace rovak::test {

class PtyRun {
 public:
  // Starts `binary` with `args` under LANG=C.UTF-8 (or the given locale).
  // `env` adds NAME=VALUE settings.
  PtyRun(const std::string& binary, const std::vector<std::string>& args, const std::string& lang = "C.UTF-8",
         const std::vector<std::string>& env = {});
  ~PtyRun();
  void Send(const std::string& bytes);
  // Reads until the output so far holds `text`; false on timeout or end.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever comes for a while.
  void Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  // Waits for the program to end; its exit status, or 128 + signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  pid_t pid() const { return pid_; }
  int slave() const { return slave_; }  // kept open, to look at the terminal's mode
  const std::string& output() const { return output_; }
  std::string SlaveName() const { return slaveName_; }
  const std::string& sttyBefore() const { return sttyBefore_; }
  std::string Stty() const;  // what `stty -a` reads on the terminal now

 private:
  bool ReadSome(int timeoutMs);
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::string output_;
  std::string sttyBefore_;
  int status_ = -1;
};

}  // namespace rovak::test
