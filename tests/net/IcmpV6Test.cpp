// The echo client over real ICMPv6 raw sockets: the loopback and scripted test hosts.
// Addresses and hop limit of a reply come from the receive's control messages.
#include <algorithm>
#include <cstdio>

#include "IcmpSniffer.h"
#include "NetTest.h"
#include "raw/NetExceptions.h"

namespace kvarza::nettest {
namespace {

constexpr const char* LoopbackFull = "0:0:0:0:0:0:0:1";

class IPv6 : public TNetTest {
 protected:
  void SetUp() override {
    TNetTest::SetUp();
    client.SetIPVersion(ivIPv6);
    client.SetPacketSize(32);
    client.SetReceiveTimeout(ShortTimeoutMs);
  }

  void ExpectTimeoutRecord(const TPing& ping, std::uint16_t sequence) {
    EXPECT_EQ(ping.Replies, 1);
    EXPECT_EQ(ping.Status.StatusKind, rkTimedOut);
    EXPECT_EQ(ping.Status.StatusMessage, "Timeout");
    EXPECT_EQ(ping.Status.SourceAddress, "::0");
    EXPECT_EQ(ping.Status.TargetAddress, "::0");
    EXPECT_EQ(ping.Status.ByteCount, 0u);
    EXPECT_EQ(ping.Status.IcmpType, 0);
    EXPECT_EQ(ping.Status.ReplyTtl, 0);
    EXPECT_EQ(ping.Status.SequenceNumber, sequence);
    EXPECT_GE(ping.Status.RoundTripMs, static_cast<std::uint32_t>(ShortTimeoutMs));
    EXPECT_LE(ping.Status.RoundTripMs, ShortTimeoutMs + SlackMs);
    EXPECT_LE(ping.Took.count(), ShortTimeoutMs + SlackMs);
  }

  void ExpectEchoFrom(const std::string& source, const TTestHost& host, const TPing& ping,
                      std::uint16_t sequence) {
    EXPECT_EQ(ping.Replies, 1);
    EXPECT_EQ(ping.Status.StatusKind, rkEcho);
    EXPECT_EQ(ping.Status.StatusMessage, "Echo");
    EXPECT_EQ(ping.Status.IcmpType, 129);
    EXPECT_EQ(ping.Status.IcmpCode, 0);
    EXPECT_EQ(ping.Status.SourceAddress, source);
    EXPECT_EQ(ping.Status.TargetAddress, host.LocalV6Full());
    EXPECT_EQ(ping.Status.ReplyTtl, ResponderHops);
    EXPECT_EQ(ping.Status.ByteCount, static_cast<std::uint32_t>(client.PacketSize()));
    EXPECT_EQ(ping.Status.SequenceNumber, sequence);
  }

  TIcmpClient client;
};

// Our own request comes back to the raw socket on the loopback (type 128, with the hop
// limit we set) before the kernel's reply (129, hop limit 64); either is the echo.
TEST_F(IPv6, EchoOnTheLoopbackInEveryLiteralFormAndByName) {
  const char* hosts[] = {"::1", "0:0:0:0:0:0:0:1", "0000:0000:0000:0000:0000:0000:0000:0001", "::0.0.0.1",
                         "loopback6.test", "localhost"};
  std::uint16_t sequence = TIcmpClient::InitialSequence;
  for (const char* text : hosts) {
    SCOPED_TRACE(text);
    client.SetHost(text);
    for (int n = 0; n < 2; ++n, ++sequence) {
      const auto ping = Ping(client);
      EXPECT_EQ(ping.Replies, 1);
      EXPECT_EQ(ping.Status.StatusKind, rkEcho);
      EXPECT_EQ(ping.Status.StatusMessage, "Echo");
      EXPECT_EQ(ping.Status.SequenceNumber, sequence);
      EXPECT_EQ(ping.Status.ByteCount, 32u);
      EXPECT_EQ(ping.Status.SourceAddress, LoopbackFull);
      EXPECT_EQ(ping.Status.TargetAddress, LoopbackFull);
      EXPECT_LE(ping.Status.RoundTripMs, SlackMs);
      if (ping.Status.IcmpType == 128) {
        EXPECT_EQ(ping.Status.ReplyTtl, client.Ttl());
      } else {
        EXPECT_EQ(ping.Status.IcmpType, 129);
        EXPECT_EQ(ping.Status.ReplyTtl, 64);
      }
    }
  }
  EXPECT_EQ(client.SequenceCounter(), sequence);
}

// Every accepted way of writing the host's addresses reaches the same host; the reply names
// it in full text.
TEST_F(IPv6, EchoFromATestHostInEveryLiteralForm) {
  TTestHost host(TResponderMode::Echo);
  // The host's third group, in the ways it may be written.
  char lower[8], upper[8], padded[8];
  std::snprintf(lower, sizeof lower, "%x", static_cast<unsigned>(host.Index()));
  std::snprintf(upper, sizeof upper, "%X", static_cast<unsigned>(host.Index()));
  std::snprintf(padded, sizeof padded, "%04x", static_cast<unsigned>(host.Index()));
  const std::string n = lower;
  const struct {
    std::string Host;
    std::string Source;
  } cases[] = {
      {host.HostV6(), host.HostV6Full()},                            // fd7e:5a1f:1::2
      {"FD7E:5A1F:" + std::string(upper) + "::2", host.HostV6Full()},                // upper case
      {"fd7e:5a1f:" + n + ":0:0:0:0:2", host.HostV6Full()},          // eight groups
      {"fd7e:5a1f:" + std::string(padded) + ":0000::0002", host.HostV6Full()},     // leading zeros
      {"fd7e:5a1f:" + n + "::0.0.0.2", host.HostV6Full()},           // dotted tail
      {host.HostV6Tail(), host.HostV6TailFull()},                    // fd7e:5a1f:1::198.18.1.2
      {host.HostV6TailFull(), host.HostV6TailFull()},                // FD7E:5A1F:1:0:0:0:C612:102
  };
  std::uint16_t sequence = TIcmpClient::InitialSequence;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    client.SetHost(c.Host);
    for (int k = 0; k < 2; ++k, ++sequence) {
      const auto ping = Ping(client);
      ExpectEchoFrom(c.Source, host, ping, sequence);
      EXPECT_LE(ping.Status.RoundTripMs, SlackMs);
    }
  }
  const auto requests = host.Events("request", 2 * std::size(cases));
  ASSERT_EQ(requests.size(), 2 * std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(requests[i].Family, 6);
    EXPECT_EQ(requests[i].Source, host.LocalV6());
    EXPECT_EQ(requests[i].Length, 32u);
    EXPECT_EQ(requests[i].HopLimit, client.Ttl());
    EXPECT_EQ(requests[i].Sequence, Swapped(TIcmpClient::InitialSequence + static_cast<std::uint32_t>(i)));
  }
}

TEST_F(IPv6, SilentHostGivesTheTimeoutRecordAfterReceiveTimeout) {
  TTestHost host(TResponderMode::Silent);
  client.SetHost(host.HostV6());
  const auto ping = Ping(client);
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  EXPECT_EQ(client.SequenceCounter(), TIcmpClient::InitialSequence + 1);
  EXPECT_EQ(host.Events("request", 1).size(), 1u);
}

TEST_F(IPv6, DelayedReplyShowsItsDelay) {
  constexpr std::uint32_t delay = 120;
  TTestHost host(TResponderMode::Echo, delay);
  client.SetHost(host.HostV6());
  const auto ping = Ping(client);
  ExpectEchoFrom(host.HostV6Full(), host, ping, TIcmpClient::InitialSequence);
  EXPECT_GE(ping.Status.RoundTripMs, delay);
  EXPECT_LE(ping.Status.RoundTripMs, delay + SlackMs / 2);
}

// First a datagram the client must pass over, then the right reply after the delay. On
// IPv6 the unreachable message fits the buffer and simply does not match.
TEST_F(IPv6, PassesOverWhatDoesNotAnswerAndTakesTheLaterReply) {
  constexpr std::uint32_t delay = 60;
  const struct {
    TResponderMode Mode;
    const char* First;
  } cases[] = {
      {TResponderMode::WrongSequenceFirst, "wrong-sequence"},
      {TResponderMode::ShortFirst, "short"},
      {TResponderMode::UnreachableThenEcho, "unreachable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ResponderModeName(c.Mode));
    TTestHost host(c.Mode, delay);
    client.SetHost(host.HostV6());
    std::uint16_t sequence = TIcmpClient::InitialSequence;
    ASSERT_NO_THROW(client.PingHost("", sequence));  // the next ping's buffer then holds a reply
    for (int n = 0; n < 2; ++n) {
      ++sequence;
      TPing ping;
      ASSERT_NO_THROW(ping = Ping(client));
      ExpectEchoFrom(host.HostV6Full(), host, ping, sequence);
      EXPECT_GE(ping.Status.RoundTripMs, delay);
    }
    const auto sent = host.Events("sent", 6);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].What, c.First);
    EXPECT_EQ(sent[1].What, "echo");
  }
}

TEST_F(IPv6, UnreachableMessageAloneEndsInTheTimeoutRecord) {
  TTestHost host(TResponderMode::Unreachable);
  TIcmpSniffer sniffer(6);
  client.SetHost(host.HostV6());
  TPing ping;
  ASSERT_NO_THROW(ping = Ping(client));
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  const auto seen = sniffer.Drain(host.HostV6());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Type, 1);
}

// Unrelated ICMPv6 every 50 ms, every other datagram longer than the receive buffer: the
// wait ends when ReceiveTimeout has passed since it began.
TEST_F(IPv6, SteadyNoiseDoesNotProlongTheWait) {
  // Noise for a few seconds only: a wait that it kept going would end with it.
  TTestHost host(TTestHostOptions{.Mode = TResponderMode::Noise, .NoiseForMs = 3000});
  client.SetHost(host.HostV6());
  TIcmpSniffer sniffer(6);
  TPing ping;
  ASSERT_NO_THROW(ping = Ping(client));
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  const auto seen = sniffer.Drain(host.HostV6());
  EXPECT_GE(seen.size(), static_cast<std::size_t>(ShortTimeoutMs / 50 - 2));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const TSniffedDatagram& d) { return d.Length > 112u; }));
}

TEST_F(IPv6, UnknownHostNameIsReported) {
  client.SetHost("no-such-host.test");
  int replies = 0;
  client.SetOnReply([&replies](TComponent&, const TReplyStatus&) { ++replies; });
  try {
    client.PingHost("", 0);
    FAIL() << "no exception";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 11001);
    EXPECT_STREQ(e.what(), "Socket Error # 11001\r\nHost not found.");
  }
  EXPECT_EQ(replies, 0);
  EXPECT_EQ(client.SequenceCounter(), TIcmpClient::InitialSequence);
}

}  // namespace
}  // namespace kvarza::nettest
