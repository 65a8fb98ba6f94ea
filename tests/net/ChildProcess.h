// TChildProcess: a program the tests start and own. Its output is collected as it comes,
// so a chatty child never blocks on a full pipe; it is ended by its own pid, never by name.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvarza::nettest {

class TChildProcess {
 public:
  // Starts argv[0] (looked up in PATH). With pipeStdin the child reads from a pipe that
  // stays open until CloseStdin; otherwise its stdin is /dev/null.
  explicit TChildProcess(const std::vector<std::string>& argv, bool pipeStdin = false);
  // Closes stdin, gives the child a moment to end, then kills it.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const noexcept { return FPid; }
  void CloseStdin() noexcept;
  // The exit status (128 + signal number when a signal ended it), or nothing while the
  // child still runs after limit.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  void Kill() noexcept;

  std::string Stdout() const;
  std::string Stderr() const;
  // Waits until stdout holds needle; false when limit passed or the child closed stdout.
  bool WaitForStdout(const std::string& needle, std::chrono::milliseconds limit) const;
  // Waits until both output pipes are closed: all output is then in Stdout and Stderr.
  bool WaitForOutputEnd(std::chrono::milliseconds limit) const;

 private:
  struct TStream {
    int Fd = -1;
    std::string Text;
    bool Closed = false;
    std::thread Reader;
  };
  void Collect(TStream& stream);

  std::atomic<bool> FStopping = false;
  pid_t FPid = -1;
  int FStdin = -1;
  std::optional<int> FStatus;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  TStream FOut;
  TStream FErr;
};

struct TRunResult {
  int ExitStatus = -1;  // -1: killed after the limit
  std::string Out;
  std::string Err;
};

// Runs a program to its end, killing it after limit.
TRunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace kvarza::nettest
