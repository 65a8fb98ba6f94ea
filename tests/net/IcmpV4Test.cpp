// The echo client over real IPv4 raw sockets: the loopback and scripted test hosts.
#include <unistd.h>

#include <algorithm>
#include <set>

#include "IcmpSniffer.h"
#include "NetTest.h"
#include "raw/NetExceptions.h"

namespace kvarza::nettest {
namespace {

using std::chrono::milliseconds;

class IPv4 : public TNetTest {
 protected:
  void SetUp() override {
    TNetTest::SetUp();
    client.SetPacketSize(32);
    client.SetReceiveTimeout(ShortTimeoutMs);
  }

  void ExpectTimeoutRecord(const TPing& ping, std::uint16_t sequence) {
    EXPECT_EQ(ping.Replies, 1);
    EXPECT_EQ(ping.Status.StatusKind, rkTimedOut);
    EXPECT_EQ(ping.Status.StatusMessage, "Timeout");
    EXPECT_EQ(ping.Status.SourceAddress, "0.0.0.0");
    EXPECT_EQ(ping.Status.TargetAddress, "0.0.0.0");
    EXPECT_EQ(ping.Status.ByteCount, 0u);
    EXPECT_EQ(ping.Status.IcmpType, 0);
    EXPECT_EQ(ping.Status.ReplyTtl, 0);
    EXPECT_EQ(ping.Status.SequenceNumber, sequence);
    EXPECT_GE(ping.Status.RoundTripMs, static_cast<std::uint32_t>(ShortTimeoutMs));
    EXPECT_LE(ping.Status.RoundTripMs, ShortTimeoutMs + SlackMs);
    EXPECT_LE(ping.Took.count(), ShortTimeoutMs + SlackMs);
  }

  void ExpectEchoFrom(const TTestHost& host, const TPing& ping, std::uint16_t sequence) {
    EXPECT_EQ(ping.Replies, 1);
    EXPECT_EQ(ping.Status.StatusKind, rkEcho);
    EXPECT_EQ(ping.Status.StatusMessage, "Echo");
    EXPECT_EQ(ping.Status.IcmpType, 0);
    EXPECT_EQ(ping.Status.IcmpCode, 0);
    EXPECT_EQ(ping.Status.SourceAddress, host.HostV4());
    EXPECT_EQ(ping.Status.TargetAddress, host.LocalV4());
    EXPECT_EQ(ping.Status.ReplyTtl, ResponderHops);
    EXPECT_EQ(ping.Status.ByteCount, static_cast<std::uint32_t>(client.PacketSize() + 20));
    EXPECT_EQ(ping.Status.SequenceNumber, sequence);
  }

  TIcmpClient client;
};

// The kernel answers on the loopback, and the raw socket also gets our own request back
// (type 8, with the TTL we set): both count as the echo, whichever comes first.
TEST_F(IPv4, EchoOnTheLoopbackByAddressAndName) {
  const struct {
    const char* Host;
    const char* Peer;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"LocalHost", "127.0.0.1"},          // no lookup
      {"loopback-two.test", "127.0.0.2"},  // from the namespace's own hosts file
  };
  std::uint16_t sequence = TIcmpClient::InitialSequence;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    client.SetHost(c.Host);
    for (int n = 0; n < 2; ++n, ++sequence) {
      const auto ping = Ping(client);
      EXPECT_EQ(ping.Replies, 1);
      EXPECT_EQ(ping.Status.StatusKind, rkEcho);
      EXPECT_EQ(ping.Status.StatusMessage, "Echo");
      EXPECT_EQ(ping.Status.SequenceNumber, sequence);
      EXPECT_EQ(ping.Status.ByteCount, 52u);
      EXPECT_LE(ping.Status.RoundTripMs, SlackMs);
      const std::set<std::string> ends{ping.Status.SourceAddress, ping.Status.TargetAddress};
      EXPECT_EQ(ends, (std::set<std::string>{"127.0.0.1", c.Peer}));
      if (ping.Status.IcmpType == 8) {
        EXPECT_EQ(ping.Status.ReplyTtl, client.Ttl());
        EXPECT_EQ(ping.Status.SourceAddress, "127.0.0.1");
      } else {
        EXPECT_EQ(ping.Status.IcmpType, 0);
        EXPECT_EQ(ping.Status.ReplyTtl, 64);
        EXPECT_EQ(ping.Status.SourceAddress, c.Peer);
      }
    }
  }
  EXPECT_EQ(client.SequenceCounter(), sequence);
}

// Sizes: the smallest request, the window's, an odd length (the checksum's last byte) and
// the client's default. The responder checks each request itself.
TEST_F(IPv4, EchoFromATestHostInEverySize) {
  TTestHost host(TResponderMode::Echo);
  client.SetHost(host.HostV4());
  std::uint16_t sequence = TIcmpClient::InitialSequence;
  for (const std::int32_t size : {12, 32, 33, 1024}) {
    SCOPED_TRACE("PacketSize " + std::to_string(size));
    client.SetPacketSize(size);
    for (int n = 0; n < 2; ++n, ++sequence) {
      const auto ping = Ping(client);
      ExpectEchoFrom(host, ping, sequence);
      EXPECT_LE(ping.Status.RoundTripMs, SlackMs);
    }
  }
  EXPECT_EQ(client.SequenceCounter(), sequence);

  const auto requests = host.Events("request", 8);
  ASSERT_EQ(requests.size(), 8u);
  const std::int32_t sizes[] = {12, 12, 32, 32, 33, 33, 1024, 1024};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(requests[i].Family, 4);
    EXPECT_EQ(requests[i].Source, host.LocalV4());
    EXPECT_EQ(requests[i].Length, static_cast<std::uint32_t>(sizes[i]));
    EXPECT_TRUE(requests[i].ChecksumOk);
    EXPECT_EQ(requests[i].HopLimit, client.Ttl());
    EXPECT_EQ(requests[i].Sequence, Swapped(TIcmpClient::InitialSequence + static_cast<std::uint32_t>(i)));
    EXPECT_EQ(requests[i].Identifier, Swapped(static_cast<std::uint32_t>(::getpid())));
  }
}

TEST_F(IPv4, SilentHostGivesTheTimeoutRecordAfterReceiveTimeout) {
  TTestHost host(TResponderMode::Silent);
  client.SetHost(host.HostV4());
  const auto ping = Ping(client);
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  EXPECT_EQ(client.SequenceCounter(), TIcmpClient::InitialSequence + 1);
  EXPECT_EQ(host.Events("request", 1).size(), 1u);
}

TEST_F(IPv4, DelayedReplyShowsItsDelay) {
  constexpr std::uint32_t delay = 120;
  TTestHost host(TResponderMode::Echo, delay);
  client.SetHost(host.HostV4());
  const auto ping = Ping(client);
  ExpectEchoFrom(host, ping, TIcmpClient::InitialSequence);
  EXPECT_GE(ping.Status.RoundTripMs, delay);
  EXPECT_LE(ping.Status.RoundTripMs, delay + SlackMs / 2);
}

// Each host first sends a datagram the client must pass over, then the right reply after
// the delay: the round trip shows that the first one did not end the wait. The
// unreachable message (80 bytes) is longer than the 52-byte receive buffer.
TEST_F(IPv4, PassesOverWhatDoesNotAnswerAndTakesTheLaterReply) {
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
    client.SetHost(host.HostV4());
    std::uint16_t sequence = TIcmpClient::InitialSequence;
    ASSERT_NO_THROW(client.PingHost("", sequence));  // the next ping's buffer then holds a reply
    for (int n = 0; n < 2; ++n) {
      ++sequence;
      TPing ping;
      ASSERT_NO_THROW(ping = Ping(client));
      ExpectEchoFrom(host, ping, sequence);
      EXPECT_GE(ping.Status.RoundTripMs, delay);
    }
    const auto sent = host.Events("sent", 6);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].What, c.First);
    EXPECT_EQ(sent[1].What, "echo");
  }
}

// An error message quoting the request, longer than the buffer, is passed over; nothing
// else comes, so the wait ends with the time-out record.
TEST_F(IPv4, UnreachableMessageLongerThanTheBufferEndsInTheTimeoutRecord) {
  TTestHost host(TResponderMode::Unreachable);
  TIcmpSniffer sniffer(4);
  client.SetHost(host.HostV4());
  TPing ping;
  ASSERT_NO_THROW(ping = Ping(client));
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  const auto seen = sniffer.Drain(host.HostV4());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Type, 3);
  EXPECT_GT(seen[0].Length, 52u);
}

// Unrelated ICMP every 50 ms, every other datagram longer than the receive buffer: each is
// a receive that does not answer, and still the wait ends when ReceiveTimeout has passed
// since it began.
TEST_F(IPv4, SteadyNoiseDoesNotProlongTheWait) {
  // Noise for a few seconds only: a wait that it kept going would end with it.
  TTestHost host(TTestHostOptions{.Mode = TResponderMode::Noise, .NoiseForMs = 3000});
  client.SetHost(host.HostV4());
  TIcmpSniffer sniffer(4);
  TPing ping;
  ASSERT_NO_THROW(ping = Ping(client));
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  const auto seen = sniffer.Drain(host.HostV4());
  EXPECT_GE(seen.size(), static_cast<std::size_t>(ShortTimeoutMs / 50 - 2));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const TSniffedDatagram& d) { return d.Length > 52u; }));
}

// The counter wraps from 65535 to 0 and pinging goes on.
TEST_F(IPv4, SequenceCounterWrapsAndPingingGoesOn) {
  TTestHost host(TResponderMode::Echo);
  client.SetHost(host.HostV4());
  TPing last;
  ASSERT_NO_THROW(last = Ping(client, 65535));
  ExpectEchoFrom(host, last, 65535);
  EXPECT_EQ(client.SequenceCounter(), 0);
  const auto wrapped = Ping(client);
  ExpectEchoFrom(host, wrapped, 0);
  EXPECT_EQ(client.SequenceCounter(), 1);
  const auto requests = host.Events("request", 2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Sequence, 65535);
  EXPECT_EQ(requests[1].Sequence, 0);
}

TEST_F(IPv4, UnknownHostNameIsReportedAndNothingIsSent) {
  TIcmpSniffer sniffer(4);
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
  EXPECT_TRUE(sniffer.Drain().empty());
}

}  // namespace
}  // namespace kvarza::nettest
