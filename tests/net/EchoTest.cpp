// What the echo client does the same way over IPv4 and IPv6, through a raw socket or the
// ICMP datagram socket standing in for it, against scripted test hosts: silence, delay,
// datagrams to pass over, noise, the counter's wrap, unknown names.
#include <algorithm>

#include "IcmpSniffer.h"
#include "NetTest.h"
#include "raw/NetExceptions.h"

namespace kvarza::nettest {
namespace {

struct TEchoCase {
  TIPVersion Version;
  TSocketKind Kind;
};

class Echo : public TEchoTest, public ::testing::WithParamInterface<TEchoCase> {
 protected:
  Echo() : TEchoTest(GetParam().Version, GetParam().Kind) {}
  int Family() const { return Version == ivIPv4 ? 4 : 6; }
};

TEST_P(Echo, SilentHostGivesTheTimeoutRecordAfterReceiveTimeout) {
  TTestHost host(TResponderMode::Silent);
  client.SetHost(Target(host));
  const auto ping = PingOnce();
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  EXPECT_EQ(client.SequenceCounter(), TIcmpClient::InitialSequence + 1);
  EXPECT_EQ(host.Events("request", 1).size(), 1u);
}

TEST_P(Echo, DelayedReplyShowsItsDelay) {
  constexpr std::uint32_t delay = 120;
  TTestHost host(TResponderMode::Echo, delay);
  client.SetHost(Target(host));
  const auto ping = PingOnce();
  ExpectEchoFrom(host, ping, TIcmpClient::InitialSequence);
  EXPECT_GE(ping.Status.RoundTripMs, delay);
  EXPECT_LE(ping.Status.RoundTripMs, delay + SlackMs / 2);
}

// Each host first sends a datagram the client must pass over, then the right reply after
// the delay: the round trip shows that the first one did not end the wait. On IPv4 the
// unreachable message (80 bytes) is longer than the 52-byte receive buffer; on IPv6 it
// fits and simply does not match. A datagram socket never gets it.
TEST_P(Echo, PassesOverWhatDoesNotAnswerAndTakesTheLaterReply) {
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
    client.SetHost(Target(host));
    std::uint16_t sequence = TIcmpClient::InitialSequence;
    ASSERT_NO_THROW(PingHost(sequence));  // the next ping's buffer then holds a reply
    for (int n = 0; n < 2; ++n) {
      ++sequence;
      TPing ping;
      ASSERT_NO_THROW(ping = PingOnce());
      ExpectEchoFrom(host, ping, sequence);
      EXPECT_GE(ping.Status.RoundTripMs, delay);
    }
    const auto sent = host.Events("sent", 6);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].What, c.First);
    EXPECT_EQ(sent[1].What, "echo");
  }
}

// An unreachable message alone: passed over (on IPv4 it quotes the request and is longer
// than the receive buffer; a datagram socket never gets it), so the wait ends with the
// time-out record.
TEST_P(Echo, UnreachableMessageAloneEndsInTheTimeoutRecord) {
  TTestHost host(TResponderMode::Unreachable);
  TIcmpSniffer sniffer(Family());
  client.SetHost(Target(host));
  TPing ping;
  ASSERT_NO_THROW(ping = PingOnce());
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  const auto seen = sniffer.Drain(Target(host));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Type, Version == ivIPv4 ? 3 : 1);
  if (Version == ivIPv4) {
    EXPECT_GT(seen[0].Length, BufferLength());
  }
}

// Unrelated ICMP every 50 ms, every other datagram longer than the receive buffer: each is
// a receive that does not answer, and still the wait ends when ReceiveTimeout has passed
// since it began.
TEST_P(Echo, SteadyNoiseDoesNotProlongTheWait) {
  // Noise for a few seconds only: a wait that it kept going would end with it.
  TTestHost host(TTestHostOptions{.Mode = TResponderMode::Noise, .NoiseForMs = 3000});
  client.SetHost(Target(host));
  TIcmpSniffer sniffer(Family());
  TPing ping;
  ASSERT_NO_THROW(ping = PingOnce());
  ExpectTimeoutRecord(ping, TIcmpClient::InitialSequence);
  const auto seen = sniffer.Drain(Target(host));
  EXPECT_GE(seen.size(), static_cast<std::size_t>(ShortTimeoutMs / 50 - 2));
  const auto buffer = BufferLength();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [buffer](const TSniffedDatagram& d) { return d.Length > buffer; }));
}

// The counter wraps from 65535 to 0 and pinging goes on.
TEST_P(Echo, SequenceCounterWrapsAndPingingGoesOn) {
  TTestHost host(TResponderMode::Echo);
  client.SetHost(Target(host));
  TPing last;
  ASSERT_NO_THROW(last = PingOnce(65535));
  ExpectEchoFrom(host, last, 65535);
  EXPECT_EQ(client.SequenceCounter(), 0);
  const auto wrapped = PingOnce();
  ExpectEchoFrom(host, wrapped, 0);
  EXPECT_EQ(client.SequenceCounter(), 1);
  const auto requests = host.Events("request", 2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Sequence, 65535);
  EXPECT_EQ(requests[1].Sequence, 0);
}

TEST_P(Echo, UnknownHostNameIsReportedAndNothingIsSent) {
  TIcmpSniffer sniffer(Family());
  client.SetHost("no-such-host.test");
  int replies = 0;
  client.SetOnReply([&replies](TComponent&, const TReplyStatus&) { ++replies; });
  try {
    PingHost();
    FAIL() << "no exception";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 11001);
    EXPECT_STREQ(e.what(), "Socket Error # 11001\r\nHost not found.");
  }
  EXPECT_EQ(replies, 0);
  EXPECT_EQ(client.SequenceCounter(), TIcmpClient::InitialSequence);
  EXPECT_TRUE(sniffer.Drain().empty());
}

// Named so that ctest's entries (IPv4*, IPv6*, *Datagram*) take them.
INSTANTIATE_TEST_SUITE_P(IPv4, Echo, ::testing::Values(TEchoCase{ivIPv4, TSocketKind::Raw}));
INSTANTIATE_TEST_SUITE_P(IPv6, Echo, ::testing::Values(TEchoCase{ivIPv6, TSocketKind::Raw}));
INSTANTIATE_TEST_SUITE_P(IPv4Datagram, Echo, ::testing::Values(TEchoCase{ivIPv4, TSocketKind::Datagram}));
INSTANTIATE_TEST_SUITE_P(IPv6Datagram, Echo, ::testing::Values(TEchoCase{ivIPv6, TSocketKind::Datagram}));

}  // namespace
}  // namespace kvarza::nettest
