// The echo client over real ICMPv6 raw sockets: every way of writing an address, on the
// loopback and to a test host.
// Addresses and hop limit of a reply come from the receive's control messages.
#include <cstdio>
#include <string>

#include "NetTest.h"

namespace kvarza::nettest {
namespace {

constexpr const char* LoopbackFull = "0:0:0:0:0:0:0:1";

class IPv6 : public TEchoTest {
 protected:
  IPv6() : TEchoTest(ivIPv6) {}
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
    for (int n = 0; n < 2; ++n, ++sequence) ExpectLoopbackEcho(Ping(client), sequence, LoopbackFull, LoopbackFull);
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
      ExpectEchoFrom(host, ping, sequence, c.Source);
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

}  // namespace
}  // namespace kvarza::nettest
