// The echo client over real IPv4 raw sockets: the loopback, and request sizes to a test host.
#include <unistd.h>

#include <string>

#include "NetTest.h"

namespace kvarza::nettest {
namespace {

class IPv4 : public TEchoTest {
 protected:
  IPv4() : TEchoTest(ivIPv4) {}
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
    for (int n = 0; n < 2; ++n, ++sequence) ExpectLoopbackEcho(Ping(client), sequence, "127.0.0.1", c.Peer);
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

}  // namespace
}  // namespace kvarza::nettest
