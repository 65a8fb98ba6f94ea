// Winsock 2 loaded at run time: the library on first use, each function on its first
// call, so that a system without it (or without one function) fails with a message
// instead of refusing to start the program.
#pragma once

#include <windows.h>

#include <array>
#include <bit>
#include <cstddef>
#include <string>

namespace kvarza::winsock {

// The functions the socket library calls; TWinsockLibrary::FunctionName gives the
// exported name of each.
enum class TFunction : std::size_t {
  WSAStartup,
  WSACleanup,
  WSAGetLastError,
  WSAIoctl,
  socket,
  closesocket,
  shutdown,
  setsockopt,
  select,
  recvfrom,
  sendto,
  getaddrinfo,
  freeaddrinfo,
  connect,
  getsockname,
  Count
};

class TWinsockLibrary {
 public:
  explicit TWinsockLibrary(std::string fileName = "WS2_32.DLL") : FFileName(std::move(fileName)) {}
  // The library stays loaded until the process ends.
  ~TWinsockLibrary() = default;
  TWinsockLibrary(const TWinsockLibrary&) = delete;
  TWinsockLibrary& operator=(const TWinsockLibrary&) = delete;

  // Loads the library unless it is loaded. A failure raises EWinsockStubError with
  // "Error on loading Winsock2 library (<file>)" and the system's reason.
  void Load();
  bool Loaded() const noexcept { return FModule != nullptr; }

  // The function, looked up on its first call (loading the library if need be). A
  // missing one raises EWinsockStubError "Error on call Winsock2 library function <name>"
  // with the code 10093, and the call does not happen.
  template <typename F>
  F Function(TFunction which) {
    static_assert(sizeof(F) == sizeof(FARPROC));
    return std::bit_cast<F>(Lookup(which));
  }

  // Whether the loaded library exports name; raises nothing.
  bool Exports(const char* name) noexcept;

  static const char* FunctionName(TFunction which) noexcept;

 private:
  FARPROC Lookup(TFunction which);

  std::string FFileName;
  HMODULE FModule = nullptr;
  std::array<FARPROC, static_cast<std::size_t>(TFunction::Count)> FFunctions{};
};

// "Error on loading Winsock2 library (<file>)", followed for a non-zero code by ": " and
// the system's text for it.
std::string LoadFailureMessage(const std::string& fileName, DWORD code);
// The system's text for an error code, as UTF-8, without its trailing blanks, line
// breaks and periods; empty when the system has none.
std::string SystemErrorText(DWORD code);
std::string TrimSystemText(std::string text);

}  // namespace kvarza::winsock
