// The echo client on the ICMP datagram socket that stands in for a refused raw socket:
// what only that socket kind shows, and the refusal of both kinds.
#include "IcmpSniffer.h"
#include "NetTest.h"
#include "raw/Checksum.h"
#include "raw/NetExceptions.h"

namespace kvarza::nettest {
namespace {

class Datagram : public TEchoTest, public ::testing::WithParamInterface<TIPVersion> {
 protected:
  Datagram() : TEchoTest(GetParam(), TSocketKind::Datagram) {}
  bool V4() const { return Version == ivIPv4; }
};

// Only the kernel's reply arrives; a raw socket may also get our own request back.
TEST_P(Datagram, EchoOnTheLoopbackIsTheKernelsReply) {
  const std::string loopback = V4() ? "127.0.0.1" : "0:0:0:0:0:0:0:1";
  client.SetHost(V4() ? "127.0.0.1" : "::1");
  for (std::uint16_t sequence = TIcmpClient::InitialSequence; sequence < TIcmpClient::InitialSequence + 2;
       ++sequence) {
    const auto ping = PingOnce();
    ExpectLoopbackEcho(ping, sequence, loopback, loopback);
    EXPECT_EQ(ping.Status.IcmpType, V4() ? 0 : 129);
  }
}

// The kernel owns the identifier and the checksum of a datagram socket's requests; our
// TTL or hop limit and our sequence numbers still go out, in every size.
TEST_P(Datagram, RequestsCarryOurSequenceAndHopLimitInEverySize) {
  TTestHost host(TResponderMode::Echo);
  client.SetHost(Target(host));
  std::uint16_t sequence = TIcmpClient::InitialSequence;
  const std::int32_t sizes[] = {12, 33, 1024};
  for (const auto size : sizes) {
    SCOPED_TRACE("PacketSize " + std::to_string(size));
    client.SetPacketSize(size);
    ExpectEchoFrom(host, PingOnce(), sequence++);
  }
  const auto requests = host.Events("request", 3);
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(requests[i].Length, static_cast<std::uint32_t>(sizes[i]));
    EXPECT_EQ(requests[i].HopLimit, client.Ttl());
    EXPECT_EQ(requests[i].Sequence, Swapped(TIcmpClient::InitialSequence + static_cast<std::uint32_t>(i)));
    if (V4()) {
      EXPECT_TRUE(requests[i].ChecksumOk);
    }
  }
}

// Both kinds refused: the user learns that access was denied, and nothing is sent.
TEST_P(Datagram, BothSocketKindsRefusedIsAccessDenied) {
  TTestHost host(TResponderMode::Echo);
  TIcmpSniffer sniffer(V4() ? 4 : 6);
  client.SetHost(Target(host));
  int replies = 0;
  client.SetOnReply([&replies](TComponent&, const TReplyStatus&) { ++replies; });
  {
    TRawSocketsRefused refused(false);
    try {
      client.PingHost("", 0);
      ADD_FAILURE() << "no exception";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), 10013);
      EXPECT_STREQ(e.what(), "Socket Error # 10013\r\nAccess denied.");
    }
  }
  EXPECT_EQ(replies, 0);
  EXPECT_EQ(client.SequenceCounter(), TIcmpClient::InitialSequence);
  EXPECT_TRUE(sniffer.Drain(Target(host)).empty());
  EXPECT_TRUE(host.Events("request", 1, std::chrono::milliseconds(200)).empty());
}

INSTANTIATE_TEST_SUITE_P(IPv4, Datagram, ::testing::Values(ivIPv4));
INSTANTIATE_TEST_SUITE_P(IPv6, Datagram, ::testing::Values(ivIPv6));

class DatagramIPv4 : public TEchoTest {
 protected:
  DatagramIPv4() : TEchoTest(ivIPv4, TSocketKind::Datagram) {}
};

// The reply is read behind the header a raw socket delivers: version and length, the TTL
// it arrived with, protocol ICMP, a valid header checksum, source and destination.
TEST_F(DatagramIPv4, ReplyComesBehindTheHeaderARawSocketDelivers) {
  TTestHost host(TResponderMode::Echo);
  client.SetHost(host.HostV4());
  ExpectEchoFrom(host, PingOnce(), TIcmpClient::InitialSequence);
  const auto& bytes = client.ReplyBytes();
  const auto dotted = [&bytes](std::int32_t at) {
    return std::to_string(bytes.At(at)) + '.' + std::to_string(bytes.At(at + 1)) + '.' +
           std::to_string(bytes.At(at + 2)) + '.' + std::to_string(bytes.At(at + 3));
  };
  EXPECT_EQ(bytes.At(0), 0x45);
  EXPECT_EQ(bytes.At(2) << 8 | bytes.At(3), 52);
  EXPECT_EQ(bytes.At(8), ResponderHops);
  EXPECT_EQ(bytes.At(9), 1);
  EXPECT_EQ(InternetChecksum(bytes.View().subspan(0, 20)), 0);
  EXPECT_EQ(dotted(12), host.HostV4());
  EXPECT_EQ(dotted(16), host.LocalV4());
  EXPECT_EQ(bytes.At(20), 0);  // the echo reply itself
}

// A socket number that served as a stand-in may come back as a raw socket: it is read as
// raw again, with no second header in front.
TEST_F(DatagramIPv4, RawAndDatagramSocketsTakeTurnsInOneClient) {
  TTestHost host(TResponderMode::Echo);
  client.SetHost(host.HostV4());
  std::uint16_t sequence = TIcmpClient::InitialSequence;
  for (int n = 0; n < 2; ++n) {
    ExpectEchoFrom(host, PingOnce(), sequence++);
    ExpectEchoFrom(host, Ping(client), sequence++);
  }
}

}  // namespace
}  // namespace kvarza::nettest
