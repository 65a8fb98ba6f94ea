/*
 * Plays a socket script against a shared TScriptedClock. Deliver queues datagrams sorted by
 * arrival tick. WaitReadable either finds the head due or advances the clock, and ReceiveFrom or
 * ReceiveWithControl then pops the head through TakeReady, which throws unless a prior wait made
 * the head due. Opened, Closed, Options, Waits and Sent record what the client did, while
 * OpenError and SendError inject failures. The free functions build raw IPv4 datagrams and ICMP
 * messages for scripts.
 */
#include "ScriptedSocketApi.h"

#include <algorithm>
#include <stdexcept>

#include "raw/Address.h"
#include "raw/SocketErrors.h"

namespace kvarza::testing {

namespace {
constexpr std::size_t MaxWaits = 100000;  // a wait loop that never ends fails the test instead
}

TScriptedDatagram& TScriptedSocketApi::Deliver(std::uint32_t delay, TByteVector bytes) {
  TScriptedDatagram d;
  d.ArrivesAt = FClock.Now + delay;
  d.Bytes = std::move(bytes);
  // upper_bound places the datagram after any others with the same tick, so two Deliver(1, …)
  // calls at Now 1000 both arrive at 1001 in call order.
  const auto at = std::upper_bound(FQueue.begin(), FQueue.end(), d.ArrivesAt,
                                   [](std::uint32_t t, const TScriptedDatagram& q) { return t < q.ArrivesAt; });
  // The returned reference is for immediate tweaks; a later Deliver into the deque may invalidate
  // it.
  return *FQueue.insert(at, std::move(d));
}

TNativeSocket TScriptedSocketApi::OpenSocket(TIPVersion, int, int) {
  if (OpenError != 0) RaiseSocketError(OpenError);
  // Handles count up from 1, so each opened socket gets a distinct nonzero handle.
  return ++Opened;
}

void TScriptedSocketApi::CloseSocket(TNativeSocket) noexcept { ++Closed; }

void TScriptedSocketApi::SetIntOption(TNativeSocket, TSocketOption option, int value) {
  Options.emplace_back(option, value);
}

bool TScriptedSocketApi::WaitReadable(TNativeSocket, int timeoutMs) {
  // The wait is recorded before any check, so waits that end in an error still appear in Waits.
  Waits.push_back(timeoutMs);
  if (Waits.size() > MaxWaits) throw std::runtime_error("the wait never ends");
  if (!FQueue.empty() && FQueue.front().ArrivesAt <= FClock.Now) return true;
  if (timeoutMs < 0 && timeoutMs != -2) RaiseSocketError(SocketErrors::InvalidArgument);
  const bool forever = timeoutMs == -2;
  // The head is not yet due here, so the difference is the remaining wait. With Now 1000 and an
  // arrival at 1100, a timeout of 100 moves the clock to 1100 and returns true; a timeout of 99
  // moves it to 1099 and returns false.
  if (!FQueue.empty() && (forever || FQueue.front().ArrivesAt - FClock.Now <= static_cast<std::uint32_t>(timeoutMs))) {
    FClock.Now = FQueue.front().ArrivesAt;
    return true;
  }
  // This fails the test instead of hanging on a -2 wait with nothing queued.
  if (forever) throw std::runtime_error("waiting forever for nothing");
  FClock.Now += static_cast<std::uint32_t>(timeoutMs);
  return false;
}

// Copies at most the buffer's size and returns the whole datagram, so callers can read its control
// fields.
TScriptedDatagram TScriptedSocketApi::TakeReady(std::span<std::uint8_t> buffer, TReceiveResult& result) {
  if (FQueue.empty() || FQueue.front().ArrivesAt > FClock.Now) throw std::runtime_error("nothing to receive");
  auto d = std::move(FQueue.front());
  FQueue.pop_front();
  const auto n = std::min(buffer.size(), d.Bytes.size());
  std::copy_n(d.Bytes.begin(), n, buffer.begin());
  result.ByteCount = static_cast<std::int32_t>(n);
  result.FromAddress = d.From;
  // A 65-byte datagram into 64 bytes gives ByteCount 64 and Truncated true.
  result.Truncated = d.Bytes.size() > buffer.size();
  return d;
}

TReceiveResult TScriptedSocketApi::ReceiveFrom(TNativeSocket, std::span<std::uint8_t> buffer, TIPVersion) {
  TReceiveResult result;
  TakeReady(buffer, result);
  return result;
}

TReceiveResult TScriptedSocketApi::ReceiveWithControl(TNativeSocket, std::span<std::uint8_t> buffer,
                                                      TPacketInfo& info) {
  TReceiveResult result;
  const auto d = TakeReady(buffer, result);
  // Only control messages that came overwrite info; absent ones leave the caller's fields as they
  // were.
  if (d.PacketInfo) {
    info.ToAddress = d.PacketInfo->first;
    info.ToInterface = d.PacketInfo->second;
  }
  if (d.HopLimit) info.HopLimit = *d.HopLimit;
  return result;
}

std::int32_t TScriptedSocketApi::SendTo(TNativeSocket, std::span<const std::uint8_t> address, std::uint16_t port,
                                        TIPVersion version, std::span<const std::uint8_t> bytes) {
  if (SendError != 0) RaiseSocketError(SendError);
  Sent.push_back({TByteVector(address.begin(), address.end()), port, version, TByteVector(bytes.begin(), bytes.end())});
  // The callback runs after the push, so it sees the recorded datagram and can Deliver a scripted
  // reply.
  if (OnSend) OnSend(Sent.back());
  return static_cast<std::int32_t>(bytes.size());
}

std::string TScriptedSocketApi::ResolveName(const std::string& host, TIPVersion) {
  for (const auto& [name, address] : Names)
    if (name == host) return address;
  RaiseSocketError(SocketErrors::HostNotFound);
}

TIPv6Bytes TScriptedSocketApi::QueryRouteSource(TNativeSocket, const TIPv6Bytes&, std::uint16_t) {
  return RouteSource;
}

TByteVector IPv4Datagram(const std::string& source, const std::string& target, std::uint8_t ttl,
                         const TByteVector& icmp) {
  TByteVector d(20, 0);
  // This is an IPv4 header with version 4, a 5-word header, protocol 1 (ICMP), TTL at byte 8, and
  // total length big-endian in bytes 2–3; the checksum is left zero.
  d[0] = 0x45;
  const auto total = d.size() + icmp.size();
  d[2] = static_cast<std::uint8_t>(total >> 8);
  d[3] = static_cast<std::uint8_t>(total);
  d[8] = ttl;
  d[9] = 1;
  // The dereference requires both addresses to be IPv4 literals.
  const auto s = *ParseIPv4Literal(source);
  const auto t = *ParseIPv4Literal(target);
  std::copy(s.begin(), s.end(), d.begin() + 12);
  std::copy(t.begin(), t.end(), d.begin() + 16);
  d.insert(d.end(), icmp.begin(), icmp.end());
  return d;
}

TByteVector EchoReplyTo(const TByteVector& request, std::uint8_t replyType) {
  auto reply = request;
  reply.at(0) = replyType;
  return reply;
}

TByteVector ErrorQuoting(std::uint8_t type, std::uint8_t code, std::uint32_t rest, const TByteVector& request) {
  // rest fills bytes 4–7 big-endian, and the checksum is left zero.
  TByteVector m{type, code, 0, 0, static_cast<std::uint8_t>(rest >> 24), static_cast<std::uint8_t>(rest >> 16),
                static_cast<std::uint8_t>(rest >> 8), static_cast<std::uint8_t>(rest)};
  m.insert(m.end(), request.begin(), request.end());
  return m;
}

TByteVector EchoMessage(std::uint8_t type, std::uint16_t sequence, std::uint32_t stamp, std::size_t size) {
  // The message is at least 12 bytes. Sequence and stamp are stored little-endian, so sequence
  // 0x0102 gives m[6]=0x02 and m[7]=0x01.
  TByteVector m(std::max<std::size_t>(size, 12), 0);
  m[0] = type;
  m[4] = 0x70;
  m[5] = 0x11;
  m[6] = static_cast<std::uint8_t>(sequence);
  m[7] = static_cast<std::uint8_t>(sequence >> 8);
  for (int i = 0; i < 4; ++i) m[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stamp >> (8 * i));
  return m;
}

}  // namespace kvarza::testing
