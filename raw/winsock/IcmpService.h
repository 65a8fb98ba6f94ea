// The system's ICMP echo service (IPHLPAPI.DLL), which Windows gives to every user, as
// the Winsock backend needs it when raw sockets are refused. The calls are the library's
// own, one to one, behind an interface so that tests can script the service.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <ipexport.h>

#include <memory>

#include "raw/IPVersion.h"

namespace kvarza::winsock {

class TIcmpService {
 public:
  virtual ~TIcmpService() = default;

  // IcmpCreateFile or Icmp6CreateFile: a service handle, or INVALID_HANDLE_VALUE with the
  // reason in LastError (also when the library or the function is missing).
  virtual HANDLE Open(TIPVersion version) = 0;
  virtual void Close(HANDLE handle) noexcept = 0;
  // IcmpSendEcho2 with an event and no completion routine: 0 with ERROR_IO_PENDING when
  // the echo is under way; the event is set when the reply buffer holds its outcome.
  virtual DWORD SendEcho(HANDLE handle, HANDLE event, const sockaddr_in& destination, void* data, WORD size,
                         IP_OPTION_INFORMATION& options, void* reply, DWORD replySize, DWORD timeoutMs) = 0;
  // Icmp6SendEcho2, the same way, from the given source address.
  virtual DWORD SendEcho6(HANDLE handle, HANDLE event, sockaddr_in6& source, sockaddr_in6& destination,
                          void* data, WORD size, IP_OPTION_INFORMATION& options, void* reply, DWORD replySize,
                          DWORD timeoutMs) = 0;
  // IcmpParseReplies / Icmp6ParseReplies: the number of replies in a completed buffer.
  virtual DWORD ParseReplies(TIPVersion version, void* reply, DWORD replySize) = 0;
  virtual DWORD LastError() = 0;
};

// The library of the running system, loaded on first use.
std::unique_ptr<TIcmpService> CreateSystemIcmpService();

}  // namespace kvarza::winsock
