/*
 * Starts a program with fork and execvp and gives its stdout and stderr pipes to two reader
 * threads. These append to strings under one mutex and signal a condition variable on each change.
 * Wait polls waitpid and caches the status, so the child is reaped once and Kill does nothing
 * afterwards. The destructor closes stdin, waits, kills if needed, waits for output to end and
 * joins the readers, in that order.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace kvarza::nettest {

namespace {

void MakePipe(int fds[2]) {
  // O_CLOEXEC keeps pipe ends from leaking into any program started by exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
}

}  // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv, bool pipeStdin) {
  if (argv.empty()) throw std::invalid_argument("TChildProcess: no program");
  // Everything the child needs is made before fork: other threads may hold the heap lock.
  std::vector<char*> args;
  // The c_str pointers stay valid because argv outlives the fork and the exec.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int in[2] = {-1, -1};
  int out[2];
  int err[2];
  if (pipeStdin) MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  // Without a stdin pipe the child reads /dev/null, so a read sees end of file instead of the
  // test's own input.
  const int devNull = pipeStdin ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  FPid = ::fork();
  if (FPid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (FPid == 0) {
    // dup2 clears close-on-exec on the copies; every other descriptor of ours closes at exec.
    ::dup2(pipeStdin ? in[0] : devNull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // The parent closes the child's pipe ends; a reader would never see end of file while the parent
  // still held a write end.
  if (pipeStdin) {
    ::close(in[0]);
    FStdin = in[1];
  } else {
    ::close(devNull);
  }
  ::close(out[1]);
  ::close(err[1]);
  FOut.Fd = out[0];
  FErr.Fd = err[0];
  // The readers capture this, so the destructor must join them before the streams go away.
  FOut.Reader = std::thread([this] { Collect(FOut); });
  FErr.Reader = std::thread([this] { Collect(FErr); });
}

TChildProcess::~TChildProcess() {
  CloseStdin();
  // The child gets 5 seconds to end after stdin closes, then it is killed and given 5 more
  // seconds.
  if (!Wait(std::chrono::seconds(5))) {
    Kill();
    Wait(std::chrono::seconds(5));
  }
  // The readers end when the last writer of each pipe is gone, which may be a grandchild
  // that inherited it; they are not waited for longer than that.
  WaitForOutputEnd(std::chrono::seconds(5));
  // Setting the flag makes each reader leave within one 100 ms poll, even if a grandchild still
  // holds its pipe open.
  FStopping = true;
  if (FOut.Reader.joinable()) FOut.Reader.join();
  if (FErr.Reader.joinable()) FErr.Reader.join();
}

void TChildProcess::Collect(TStream& stream) {
  char buffer[4096];
  while (!FStopping) {
    pollfd watch{stream.Fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, 100);
    // A poll timeout or an interrupt just loops again, which rechecks FStopping.
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const auto n = ready < 0 ? -1 : ::read(stream.Fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard guard(FLock);
    // A read of 0 (end of file) or an error ends the stream; the lock is taken first, so the
    // append and the notify happen under it.
    if (n <= 0) break;
    stream.Text.append(buffer, static_cast<std::size_t>(n));
    FChanged.notify_all();
  }
  std::lock_guard guard(FLock);
  stream.Closed = true;
  ::close(stream.Fd);
  FChanged.notify_all();
}

void TChildProcess::CloseStdin() noexcept {
  if (FStdin >= 0) {
    ::close(FStdin);
    FStdin = -1;
  }
}

std::optional<int> TChildProcess::Wait(std::chrono::milliseconds limit) {
  // A cached status is returned because a reaped pid cannot be waited on again.
  if (FStatus) return FStatus;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(FPid, &status, WNOHANG);
    if (done == FPid) {
      // A child ended by SIGKILL (9) gives 128 + 9 = 137.
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return FStatus;
    }
    // Any waitpid error other than EINTR, such as there being no such child, gives up at once.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TChildProcess::Kill() noexcept {
  // Once reaped, the pid is never signalled, since the system may have reused it.
  if (!FStatus && FPid > 0) ::kill(FPid, SIGKILL);
}

std::string TChildProcess::Stdout() const {
  std::lock_guard guard(FLock);
  return FOut.Text;
}

std::string TChildProcess::Stderr() const {
  std::lock_guard guard(FLock);
  return FErr.Text;
}

bool TChildProcess::WaitForStdout(const std::string& needle, std::chrono::milliseconds limit) const {
  std::unique_lock guard(FLock);
  return FChanged.wait_for(guard, limit, [&] {
    // The wait also ends when stdout closes, and the check after it tells a found needle apart
    // from a closed pipe.
    return FOut.Text.find(needle) != std::string::npos || FOut.Closed;
  }) && FOut.Text.find(needle) != std::string::npos;
}

bool TChildProcess::WaitForOutputEnd(std::chrono::milliseconds limit) const {
  std::unique_lock guard(FLock);
  return FChanged.wait_for(guard, limit, [&] { return FOut.Closed && FErr.Closed; });
}

TRunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  TChildProcess child(argv);
  TRunResult result;
  // ExitStatus stays -1 when the child had to be killed.
  if (const auto status = child.Wait(limit)) {
    result.ExitStatus = *status;
  } else {
    child.Kill();
    child.Wait(std::chrono::seconds(5));
  }
  // Waiting for both pipes to close makes Out and Err complete.
  child.WaitForOutputEnd(std::chrono::seconds(5));
  result.Out = child.Stdout();
  result.Err = child.Stderr();
  return result;
}

}  // namespace kvarza::nettest
