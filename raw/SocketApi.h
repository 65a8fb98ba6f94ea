// The seam between the socket library and the operating system: every system call the
// library makes goes through one TSocketApi. One backend per system (raw/posix,
// raw/winsock), chosen by the build; tests put a scripted one in its place.
//
// Every failure leaves a backend as an exception: ESocketError (RaiseSocketError) with
// the operating-system code translated to the socket library's numbering in exactly one
// function of the backend, or the start-up exceptions of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "raw/Address.h"
#include "raw/IPVersion.h"
#include "raw/PacketInfo.h"

namespace kvarza {

using TNativeSocket = std::intptr_t;
constexpr TNativeSocket InvalidNativeSocket = -1;

// The socket options the library sets; each backend maps them to its own numbers.
enum class TSocketOption {
  IpTtl,             // time to live of IPv4 datagrams
  Ipv6PacketInfo,    // deliver the destination address and interface with each datagram
  Ipv6UnicastHops,   // hop limit of IPv6 datagrams
  Ipv6HopLimit,      // deliver the hop limit with each datagram
};

// What one receive gave: the byte count and the sender. Truncated is set when the
// datagram was longer than the buffer (the bytes that fit are in the buffer).
struct TReceiveResult {
  std::int32_t ByteCount = 0;
  std::string FromAddress;
  std::int32_t FromPort = 0;
  bool Truncated = false;
};

class TSocketApi {
 public:
  virtual ~TSocketApi() = default;

  // Starts the system's socket library; called once per process before the first socket.
  virtual void StartUp() = 0;
  // The clean-up that matches a successful StartUp, once at process end.
  virtual void CleanUp() noexcept = 0;
  // Whether IPv6 name lookups and route queries can be made on this system.
  virtual bool IPv6NameServicesAvailable() = 0;

  virtual TNativeSocket OpenSocket(TIPVersion version, int type, int protocol) = 0;
  // Shuts the sending side down and closes; results are ignored.
  virtual void CloseSocket(TNativeSocket socket) noexcept = 0;
  virtual void SetIntOption(TNativeSocket socket, TSocketOption option, int value) = 0;
  // Waits until a datagram can be read: -2 waits without limit, 0 only polls, another
  // negative value is refused by the system (a socket error).
  virtual bool WaitReadable(TNativeSocket socket, int timeoutMs) = 0;
  virtual TReceiveResult ReceiveFrom(TNativeSocket socket, std::span<std::uint8_t> buffer,
                                     TIPVersion version) = 0;
  // Receives one IPv6 datagram with its packet-information and hop-limit control
  // messages; fills ToAddress, ToInterface and HopLimit of info for those that came.
  virtual TReceiveResult ReceiveWithControl(TNativeSocket socket, std::span<std::uint8_t> buffer,
                                            TPacketInfo& info) = 0;
  // Returns the number of bytes the system took.
  virtual std::int32_t SendTo(TNativeSocket socket, std::span<const std::uint8_t> address,
                              std::uint16_t port, TIPVersion version,
                              std::span<const std::uint8_t> bytes) = 0;
  // The first address the system's resolver gives for a host name, as address text.
  virtual std::string ResolveName(const std::string& host, TIPVersion version) = 0;
  // The local address the system would send from to reach destination.
  virtual TIPv6Bytes QueryRouteSource(TNativeSocket socket, const TIPv6Bytes& destination,
                                      std::uint16_t port) = 0;
};

// The operating system's own calls (implemented by the backend the build chose).
std::unique_ptr<TSocketApi> CreateSystemSocketApi();

}  // namespace kvarza
