// kvarza-window-watch [--settle-ms N] -- COMMAND...: starts COMMAND on the X display of
// $DISPLAY and reports, as one JSON line, how long it took until its first top-level
// window was mapped, and the program's peak resident memory once it had settled. Then
// it ends the program (by its pid). Event-driven: it listens for the map on the root
// window, so the figure carries no polling delay.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

long PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Ends the child: a polite request first, then for certain.
void End(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int settleMs = 500;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "--settle-ms") == 0) {
    settleMs = std::atoi(argv[at + 1]);
    at += 2;
  }
  if (at < argc && std::strcmp(argv[at], "--") == 0) ++at;
  if (at >= argc) {
    std::fprintf(stderr, "usage: kvarza-window-watch [--settle-ms N] -- COMMAND...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kvarza-window-watch: cannot open the display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[at], argv + at);
    std::_Exit(127);
  }
  if (pid < 0) return 2;

  // Bounded: a program that shows nothing within 30 s is a failure, not a figure.
  const auto deadline = start + std::chrono::seconds(30);
  bool shown = false;
  const int fd = ConnectionNumber(display);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) shown = true;
    }
    if (shown) break;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "kvarza-window-watch: the program ended before showing a window\n");
      return 1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{0, 20000};
    ::select(fd + 1, &readable, nullptr, nullptr, &wait);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!shown) {
    End(pid);
    std::fprintf(stderr, "kvarza-window-watch: no window within 30 s\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  const long peak = PeakResidentKiB(pid);
  End(pid);
  XCloseDisplay(display);
  std::printf("{\"shown_ms\": %.3f, \"peak_rss_kib\": %ld}\n", took.count(), peak);
  return 0;
}
