/*
 * Exposes the system ICMP echo library (IPHLPAPI.DLL) behind the echo-service interface, looking
 * up each entry point by name through GetProcAddress on every call. When the library or a function
 * is absent, the failure value is returned (INVALID_HANDLE_VALUE or 0) and ERROR_PROC_NOT_FOUND is
 * left in the thread's last error, which callers read through LastError as for a real failed call.
 */
#include "raw/winsock/IcmpService.h"

#include <bit>
#include <cstring>

namespace kvarza::winsock {

namespace {

using TCreate = HANDLE(WINAPI*)();
using TClose = BOOL(WINAPI*)(HANDLE);
using TSend = DWORD(WINAPI*)(HANDLE, HANDLE, FARPROC, PVOID, ULONG, LPVOID, WORD, IP_OPTION_INFORMATION*, LPVOID, DWORD,
                             DWORD);
using TSend6 = DWORD(WINAPI*)(HANDLE, HANDLE, FARPROC, PVOID, sockaddr_in6*, sockaddr_in6*, LPVOID, WORD,
                              IP_OPTION_INFORMATION*, LPVOID, DWORD, DWORD);
using TParse = DWORD(WINAPI*)(LPVOID, DWORD);

// Loaded at run time like WS2_32.DLL: a system without the library, or an older one
// without the IPv6 calls, still starts and reports the raw socket's refusal instead.
class TSystemIcmpService final : public TIcmpService {
 public:
  TSystemIcmpService() : FModule(LoadLibraryA("IPHLPAPI.DLL")) {}
  // The library stays loaded until the process ends: a refused echo may still be
  // completing into one of our buffers.
  ~TSystemIcmpService() override = default;

  HANDLE Open(TIPVersion version) override {
    // The version picks the create call: ivIPv4 gets IcmpCreateFile, any other version
    // Icmp6CreateFile.
    const auto create = Function<TCreate>(version == ivIPv4 ? "IcmpCreateFile" : "Icmp6CreateFile");
    // Refusing when IcmpCloseHandle is absent means no handle is handed out that Close could not
    // release.
    if (create == nullptr || Function<TClose>("IcmpCloseHandle") == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    return create();
  }

  void Close(HANDLE handle) noexcept override {
    if (const auto close = Function<TClose>("IcmpCloseHandle")) close(handle);
  }

  DWORD SendEcho(HANDLE handle, HANDLE event, const sockaddr_in& destination, void* data, WORD size,
                 IP_OPTION_INFORMATION& options, void* reply, DWORD replySize, DWORD timeoutMs) override {
    const auto send = Function<TSend>("IcmpSendEcho2");
    if (send == nullptr) return Missing();
    ULONG address = 0;
    // IcmpSendEcho2 takes the IPv4 address as a ULONG; copying the bytes keeps the network byte
    // order of sin_addr.
    std::memcpy(&address, &destination.sin_addr, sizeof address);
    // No APC routine or context: completion is signalled only through event.
    return send(handle, event, nullptr, nullptr, address, data, size, &options, reply, replySize, timeoutMs);
  }

  DWORD SendEcho6(HANDLE handle, HANDLE event, sockaddr_in6& source, sockaddr_in6& destination, void* data,
                  WORD size, IP_OPTION_INFORMATION& options, void* reply, DWORD replySize, DWORD timeoutMs) override {
    const auto send = Function<TSend6>("Icmp6SendEcho2");
    if (send == nullptr) return Missing();
    return send(handle, event, nullptr, nullptr, &source, &destination, data, size, &options, reply, replySize,
                timeoutMs);
  }

  DWORD ParseReplies(TIPVersion version, void* reply, DWORD replySize) override {
    const auto parse = Function<TParse>(version == ivIPv4 ? "IcmpParseReplies" : "Icmp6ParseReplies");
    return parse == nullptr ? Missing() : parse(reply, replySize);
  }

  DWORD LastError() override { return GetLastError(); }

 private:
  template <typename F>
  F Function(const char* name) {
    // bit_cast needs equal sizes, so a mismatched function pointer type fails the build instead of
    // running.
    static_assert(sizeof(F) == sizeof(FARPROC));
    // With the library absent every lookup yields nullptr, so each method takes its
    // missing-function path.
    return FModule == nullptr ? nullptr : std::bit_cast<F>(GetProcAddress(FModule, name));
  }

  // Returns 0, the failure value of the send and parse calls, with the reason set as the library
  // would set it.
  static DWORD Missing() {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }

  HMODULE FModule;
};

}  // namespace

std::unique_ptr<TIcmpService> CreateSystemIcmpService() { return std::make_unique<TSystemIcmpService>(); }

}  // namespace kvarza::winsock
