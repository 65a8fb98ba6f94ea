// TSocketHandle: one operating-system socket, opened, used and closed through the stack.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "raw/IPVersion.h"
#include "raw/SocketApi.h"

namespace kvarza {

class TSocketHandle {
 public:
  TSocketHandle() = default;
  ~TSocketHandle() { ReleaseSocket(); }
  TSocketHandle(const TSocketHandle&) = delete;
  TSocketHandle& operator=(const TSocketHandle&) = delete;

  TIPVersion IPVersion() const noexcept { return FIPVersion; }
  void SetIPVersion(TIPVersion version) noexcept { FIPVersion = version; }
  bool HandleAllocated() const noexcept { return FHandle != InvalidNativeSocket; }
  TNativeSocket Handle() const noexcept { return FHandle; }

  // Opens a socket of the handle's IP version; a socket held before is closed first.
  void OpenSocket(int type, int protocol);
  // Closes the socket; harmless when none is open.
  void ReleaseSocket() noexcept;
  // Raises EConnClosedGracefully when no socket is open.
  bool WaitReadable(std::int32_t timeoutMs);
  // One datagram; a datagram longer than the buffer raises socket error 10040.
  TReceiveResult ReceiveDatagram(std::span<std::uint8_t> buffer, TIPVersion version);
  // Sends bytes as one datagram to address text and port (0 to 65535, else ERangeError).
  void SendDatagram(const std::string& address, std::int32_t port, TIPVersion version,
                    std::span<const std::uint8_t> bytes);

 private:
  std::mutex FLock;  // guards closing
  TNativeSocket FHandle = InvalidNativeSocket;
  TIPVersion FIPVersion = ivIPv4;
};

}  // namespace kvarza
