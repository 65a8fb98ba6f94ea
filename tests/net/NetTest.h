// What the real-socket tests share: the skip outside a private namespace, one observed
// ping, and the time allowances.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "RawSocketsRefused.h"
#include "TestHost.h"
#include "icmp/IcmpClient.h"

namespace kvarza::nettest {

// Waits of the suite stay short; the machine runs builds beside it, so an upper bound on
// a time gets this much room.
constexpr std::int32_t ShortTimeoutMs = 400;
constexpr std::uint32_t SlackMs = 60;

class TNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InPrivateNamespace()) GTEST_SKIP() << "run through tests/tools/private-netns.sh (ctest does)";
  }
};

// What one PingHost showed: the record OnReply saw, how often it was called, how long
// the call took.
struct TPing {
  TReplyStatus Status;
  int Replies = 0;
  std::chrono::milliseconds Took{0};
};

inline TPing Ping(TIcmpClient& client, std::uint16_t sequence = 0) {
  TPing ping;
  client.SetOnReply([&ping](TComponent&, const TReplyStatus& status) {
    ping.Status = status;
    ++ping.Replies;
  });
  // The handler refers to this frame; it must not outlive it, whatever PingHost does.
  struct TUnhook {
    TIcmpClient& Client;
    ~TUnhook() { Client.SetOnReply(nullptr); }
  } unhook{client};
  const auto start = std::chrono::steady_clock::now();
  client.PingHost("", sequence);
  ping.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return ping;
}

// The socket the client ends up with: the raw one, or the ICMP datagram socket that
// stands in for it when the raw one is refused.
enum class TSocketKind { Raw, Datagram };

// The client set up for one IP version against test hosts, with what a reply from a host
// or the time-out record must show on that version, whichever socket kind it uses.
class TEchoTest : public TNetTest {
 protected:
  explicit TEchoTest(TIPVersion version, TSocketKind kind = TSocketKind::Raw) : Version(version), Kind(kind) {}

  // Runs work with the rights this test's socket kind needs.
  template <class TWork>
  auto WithRights(TWork work) {
    std::optional<TRawSocketsRefused> rights;
    if (Kind == TSocketKind::Datagram) rights.emplace();
    return work();
  }
  TPing PingOnce(std::uint16_t sequence = 0) {
    return WithRights([&] { return Ping(client, sequence); });
  }
  void PingHost(std::uint16_t sequence = 0) {
    WithRights([&] { client.PingHost("", sequence); });
  }

  void SetUp() override;
  const std::string& Target(const TTestHost& host) const { return Version == ivIPv4 ? host.HostV4() : host.HostV6(); }
  // The receive buffer's length: a datagram longer than this is passed over.
  std::uint32_t BufferLength() const {
    return static_cast<std::uint32_t>(client.PacketSize() + (Version == ivIPv4 ? 20 : 80));
  }
  void ExpectTimeoutRecord(const TPing& ping, std::uint16_t sequence) const;
  // An echo on the loopback between local and peer: the kernel's reply (from peer, TTL
  // 64) or, on a raw socket only, our own request seen coming back (from local, our TTL).
  void ExpectLoopbackEcho(const TPing& ping, std::uint16_t sequence, const std::string& local,
                          const std::string& peer) const;
  // A reply from host; source is the address text it must name (default: the host's own).
  void ExpectEchoFrom(const TTestHost& host, const TPing& ping, std::uint16_t sequence,
                      const std::string& source = {}) const;

  const TIPVersion Version;
  const TSocketKind Kind;
  TIcmpClient client;
};

inline void TEchoTest::SetUp() {
  TNetTest::SetUp();
  client.SetIPVersion(Version);
  client.SetPacketSize(32);
  client.SetReceiveTimeout(ShortTimeoutMs);
}

inline void TEchoTest::ExpectTimeoutRecord(const TPing& ping, std::uint16_t sequence) const {
  const char* placeholder = Version == ivIPv4 ? "0.0.0.0" : "::0";
  EXPECT_EQ(ping.Replies, 1);
  EXPECT_EQ(ping.Status.StatusKind, rkTimedOut);
  EXPECT_EQ(ping.Status.StatusMessage, "Timeout");
  EXPECT_EQ(ping.Status.SourceAddress, placeholder);
  EXPECT_EQ(ping.Status.TargetAddress, placeholder);
  EXPECT_EQ(ping.Status.ByteCount, 0u);
  EXPECT_EQ(ping.Status.IcmpType, 0);
  EXPECT_EQ(ping.Status.ReplyTtl, 0);
  EXPECT_EQ(ping.Status.SequenceNumber, sequence);
  EXPECT_GE(ping.Status.RoundTripMs, static_cast<std::uint32_t>(ShortTimeoutMs));
  EXPECT_LE(ping.Status.RoundTripMs, ShortTimeoutMs + SlackMs);
  EXPECT_LE(ping.Took.count(), ShortTimeoutMs + SlackMs);
}

inline void TEchoTest::ExpectLoopbackEcho(const TPing& ping, std::uint16_t sequence, const std::string& local,
                                          const std::string& peer) const {
  const bool v4 = Version == ivIPv4;
  EXPECT_EQ(ping.Replies, 1);
  EXPECT_EQ(ping.Status.StatusKind, rkEcho);
  EXPECT_EQ(ping.Status.StatusMessage, "Echo");
  EXPECT_EQ(ping.Status.SequenceNumber, sequence);
  EXPECT_EQ(ping.Status.ByteCount, static_cast<std::uint32_t>(client.PacketSize() + (v4 ? 20 : 0)));
  EXPECT_LE(ping.Status.RoundTripMs, SlackMs);
  if (ping.Status.IcmpType == (v4 ? 8 : 128)) {
    EXPECT_EQ(Kind, TSocketKind::Raw) << "a datagram socket gets only replies";
    EXPECT_EQ(ping.Status.ReplyTtl, client.Ttl());
    EXPECT_EQ(ping.Status.SourceAddress, local);
    EXPECT_EQ(ping.Status.TargetAddress, peer);
  } else {
    EXPECT_EQ(ping.Status.IcmpType, v4 ? 0 : 129);
    EXPECT_EQ(ping.Status.ReplyTtl, 64);
    EXPECT_EQ(ping.Status.SourceAddress, peer);
    EXPECT_EQ(ping.Status.TargetAddress, local);
  }
}

inline void TEchoTest::ExpectEchoFrom(const TTestHost& host, const TPing& ping, std::uint16_t sequence,
                                      const std::string& source) const {
  const bool v4 = Version == ivIPv4;
  EXPECT_EQ(ping.Replies, 1);
  EXPECT_EQ(ping.Status.StatusKind, rkEcho);
  EXPECT_EQ(ping.Status.StatusMessage, "Echo");
  EXPECT_EQ(ping.Status.IcmpType, v4 ? 0 : 129);
  EXPECT_EQ(ping.Status.IcmpCode, 0);
  // IPv4 addresses come from the datagram's header (put in front by the system layer for a
  // datagram socket), IPv6 ones from the control messages.
  EXPECT_EQ(ping.Status.SourceAddress, !source.empty() ? source : v4 ? host.HostV4() : host.HostV6Full());
  EXPECT_EQ(ping.Status.TargetAddress, v4 ? host.LocalV4() : host.LocalV6Full());
  EXPECT_EQ(ping.Status.ReplyTtl, ResponderHops);
  // IPv4 counts the IP header the raw socket delivers in front of the message.
  EXPECT_EQ(ping.Status.ByteCount, static_cast<std::uint32_t>(client.PacketSize() + (v4 ? 20 : 0)));
  EXPECT_EQ(ping.Status.SequenceNumber, sequence);
}

// Our requests carry identifier and sequence number in the processor's order; the
// responder reads them in network order.
constexpr std::uint16_t Swapped(std::uint32_t value) {
  return static_cast<std::uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF));
}

}  // namespace kvarza::nettest
