// A socket layer that plays a script instead of calling the operating system, with a
// clock that moves only when the script says so, and a client that reads that clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "icmp/IcmpClient.h"
#include "raw/SocketApi.h"
#include "raw/SocketStack.h"

namespace kvarza::testing {

using TByteVector = std::vector<std::uint8_t>;

struct TScriptedClock {
  std::uint32_t Now = 1000;
};

struct TScriptedDatagram {
  std::uint32_t ArrivesAt = 0;
  TByteVector Bytes;
  std::string From = "198.18.0.2";
  // The IPv6 control messages that come with it, when they do.
  std::optional<std::pair<std::string, std::int32_t>> PacketInfo;
  std::optional<std::uint8_t> HopLimit;
};

struct TSentDatagram {
  TByteVector Address;
  std::uint16_t Port = 0;
  TIPVersion Version = ivIPv4;
  TByteVector Bytes;
};

class TScriptedSocketApi : public TSocketApi {
 public:
  explicit TScriptedSocketApi(TScriptedClock& clock) : FClock(clock) {}

  // A datagram that becomes readable `delay` ticks from now.
  TScriptedDatagram& Deliver(std::uint32_t delay, TByteVector bytes);
  // Called for every datagram sent, after it is recorded (to script replies).
  std::function<void(const TSentDatagram&)> OnSend;

  // What the client did.
  int Opened = 0;
  int Closed = 0;
  std::vector<std::pair<TSocketOption, int>> Options;
  std::vector<int> Waits;
  std::vector<TSentDatagram> Sent;
  // Names the resolver knows; any other name is "Host not found".
  std::vector<std::pair<std::string, std::string>> Names;
  int OpenError = 0;  // a socket error code for OpenSocket, 0 for none
  int SendError = 0;
  TIPv6Bytes RouteSource{0xFD, 0x7E, 0x5A, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

  void StartUp() override {}
  void CleanUp() noexcept override {}
  bool IPv6NameServicesAvailable() override { return true; }
  TNativeSocket OpenSocket(TIPVersion version, int type, int protocol) override;
  void CloseSocket(TNativeSocket socket) noexcept override;
  void SetIntOption(TNativeSocket socket, TSocketOption option, int value) override;
  bool WaitReadable(TNativeSocket socket, int timeoutMs) override;
  TReceiveResult ReceiveFrom(TNativeSocket socket, std::span<std::uint8_t> buffer, TIPVersion version) override;
  TReceiveResult ReceiveWithControl(TNativeSocket socket, std::span<std::uint8_t> buffer, TPacketInfo& info) override;
  std::int32_t SendTo(TNativeSocket socket, std::span<const std::uint8_t> address, std::uint16_t port,
                      TIPVersion version, std::span<const std::uint8_t> bytes) override;
  std::string ResolveName(const std::string& host, TIPVersion version) override;
  TIPv6Bytes QueryRouteSource(TNativeSocket socket, const TIPv6Bytes& destination, std::uint16_t port) override;

 private:
  TScriptedDatagram TakeReady(std::span<std::uint8_t> buffer, TReceiveResult& result);
  TScriptedClock& FClock;
  std::deque<TScriptedDatagram> FQueue;  // in arrival order
};

// Makes the scripted layer the one every socket component uses while it lives.
class TScriptedNetwork {
 public:
  TScriptedNetwork() { TSocketStack::UseApi(&Api); }
  ~TScriptedNetwork() { TSocketStack::UseApi(nullptr); }
  TScriptedClock Clock;
  TScriptedSocketApi Api{Clock};
};

// The client on the scripted clock, with the process id 70000 and its inner steps open.
class TTestIcmpClient : public TIcmpClient {
 public:
  explicit TTestIcmpClient(TScriptedClock& clock) : FClock(clock) {}
  using TCustomIcmpClient::DecodeReplyV4;
  using TCustomIcmpClient::DecodeReplyV6;
  using TCustomIcmpClient::MutableReplyBytes;
  using TCustomIcmpClient::SetSequenceCounter;
  using TCustomIcmpClient::WaitForReply;
  using TRawBase::MutableLastPacketInfo;
  static constexpr std::uint32_t Pid = 70000;

 protected:
  std::uint32_t TickCount() override { return FClock.Now; }
  std::uint32_t ProcessId() override { return Pid; }

 private:
  TScriptedClock& FClock;
};

// Crafted datagrams.
TByteVector IPv4Datagram(const std::string& source, const std::string& target, std::uint8_t ttl,
                         const TByteVector& icmp);
// The echo reply to a request as a peer sends it back (type 0 or 129, same bytes otherwise).
TByteVector EchoReplyTo(const TByteVector& request, std::uint8_t replyType);
// An ICMP error message quoting the request directly behind its 8-byte header.
TByteVector ErrorQuoting(std::uint8_t type, std::uint8_t code, std::uint32_t rest, const TByteVector& request);
// An echo message of our layout with the given sequence number and stamp.
TByteVector EchoMessage(std::uint8_t type, std::uint16_t sequence, std::uint32_t stamp, std::size_t size = 32);

}  // namespace kvarza::testing
