// TSocketStack: the process-wide object of the socket library. It exists while at least
// one socket component lives (a usage count under a lock), starts the system's socket
// library once per process and cleans it up once at exit. Its operations are the
// portable part of the library; the system calls go through a TSocketApi.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "raw/Address.h"
#include "raw/IPVersion.h"
#include "raw/PacketInfo.h"
#include "raw/SocketApi.h"
#include "rtl/Bytes.h"

namespace kvarza {

struct TRouteAddresses {
  TIPv6Bytes Source{};
  TIPv6Bytes Destination{};
};

class TSocketStack {
 public:
  explicit TSocketStack(TSocketApi& api);
  virtual ~TSocketStack() = default;
  TSocketStack(const TSocketStack&) = delete;
  TSocketStack& operator=(const TSocketStack&) = delete;

  // The stack of this process. Only valid while a socket component lives.
  static TSocketStack& Instance();
  static bool Exists() noexcept;
  // Called by every socket component on creation and destruction. The first use creates
  // the stack (and starts the socket library if it is not started yet); if that fails
  // the count is left as it was and the exception passes on.
  static void AddUse();
  static void ReleaseUse() noexcept;
  // Puts other system calls in place of the operating system's for stacks created from
  // now on; nullptr restores the operating system's. For tests.
  static void UseApi(TSocketApi* api) noexcept;

  TSocketApi& Api() noexcept { return FApi; }
  bool IPv6Available() const noexcept { return FIPv6Available; }

  // Address text of host: LOCALHOST and address literals without a lookup, names through
  // the system's resolver.
  virtual std::string LookupAddress(const std::string& host, TIPVersion version);
  virtual void SetIntOption(TNativeSocket socket, TSocketOption option, int value);
  // One IPv6 receive with control data. info changes only when the receive succeeds.
  virtual std::int32_t ReceiveWithControl(TNativeSocket socket, std::span<std::uint8_t> buffer,
                                          TPacketInfo& info);
  virtual TRouteAddresses QueryRouteSource(TNativeSocket socket, const std::string& destination,
                                           std::int32_t port);
  virtual std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);
  // Stores the checksum of packet at offset, low byte first. For IPv6 it covers the
  // pseudo-header of the route's source, the destination, the length and next header 58.
  virtual void StoreChecksum(TNativeSocket socket, TBytes& packet, std::int32_t offset,
                             const std::string& destination, std::int32_t port, TIPVersion version);

 private:
  TSocketApi& FApi;
  bool FIPv6Available;
};

}  // namespace kvarza
