// The Winsock backend against real sockets on loopback. Runs inside a private network
// namespace with a Wine server of its own (netns-wine.sh) and the hosts file of
// tests/tools/test-hosts.
//
// Raw ICMPv6 sockets are not available under Wine (socket() answers 10043), so the
// IPv6 paths are driven through UDP sockets here; the raw ICMPv6 tests are Linux-only.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "raw/Address.h"
#include "raw/NetExceptions.h"
#include "raw/SocketApi.h"

namespace kvarza {
namespace {

struct TLoopback {
  TIPVersion Version;
  const char* Text;
};

// The IPv6 text is written in full, uncompressed form, because the results are compared against it
// as plain strings.
constexpr TLoopback kLoopbacks[] = {{ivIPv4, "127.0.0.1"}, {ivIPv6, "0:0:0:0:0:0:0:1"}};

// Raw bytes of the same loopback addresses for SendTo: four for IPv4, and sixteen for IPv6 with
// only the last byte set to 1.
std::vector<std::uint8_t> LoopbackBytes(TIPVersion version) {
  if (version == ivIPv4) return {127, 0, 0, 1};
  std::vector<std::uint8_t> bytes(16, 0);
  bytes[15] = 1;
  return bytes;
}

// The lookup finds wine_get_version only in Wine's ntdll, so a non-null result identifies a Wine
// process.
bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

class WinsockSocketApiTest : public testing::Test {
 protected:
  // Each test gets its own started API. TearDown closes every socket in FSockets before CleanUp,
  // so any socket a test opens must be recorded there.
  void SetUp() override {
    FApi = CreateSystemSocketApi();
    FApi->StartUp();
  }
  void TearDown() override {
    for (const auto s : FSockets) FApi->CloseSocket(s);
    FApi->CleanUp();
  }

  // Sockets opened here are recorded for TearDown to close.
  TNativeSocket Udp(TIPVersion version) {
    const auto s = FApi->OpenSocket(version, SOCK_DGRAM, IPPROTO_UDP);
    FSockets.push_back(s);
    return s;
  }

  // A UDP socket bound to the loopback address, and its port.
  TNativeSocket BoundUdp(TIPVersion version, std::uint16_t& port) {
    const auto s = Udp(version);
    sockaddr_storage address{};
    int length = 0;
    if (version == ivIPv4) {
      auto& a = reinterpret_cast<sockaddr_in&>(address);
      a.sin_family = AF_INET;
      // The port is left at 0, so the system picks a free one, and LocalPort reads it back after
      // bind.
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof a;
    } else {
      auto& a = reinterpret_cast<sockaddr_in6&>(address);
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      length = sizeof a;
    }
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only return from functions
    // that return void.
    EXPECT_EQ(bind(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&address), length), 0);
    port = LocalPort(s);
    return s;
  }

  static std::uint16_t LocalPort(TNativeSocket s) {
    sockaddr_storage address{};
    int length = sizeof address;
    EXPECT_EQ(getsockname(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Reads the port from whichever family getsockname filled in and converts it from network to
    // host order.
    return ntohs(address.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                              : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }

  void Send(TNativeSocket from, TIPVersion version, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    const auto to = LoopbackBytes(version);
    // All bytes must be sent. A failing ASSERT here only returns from this helper, so the calling
    // test goes on.
    ASSERT_EQ(FApi->SendTo(from, to, port, version, bytes), static_cast<std::int32_t>(bytes.size()));
  }

  // Returns the code carried by an ESocketError thrown by call, or 0 if nothing is thrown; other
  // exception types pass through.
  static int SocketErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const ESocketError& e) {
      return e.SocketErrorCode();
    }
    return 0;
  }

  std::unique_ptr<TSocketApi> FApi;
  std::vector<TNativeSocket> FSockets;
};

TEST_F(WinsockSocketApiTest, DatagramArrivesWithItsSender) {
  for (const auto& loopback : kLoopbacks) {
    SCOPED_TRACE(loopback.Text);
    std::uint16_t port = 0;
    const auto receiver = BoundUdp(loopback.Version, port);
    const auto sender = Udp(loopback.Version);
    const std::array<std::uint8_t, 5> sent{1, 2, 3, 4, 5};
    Send(sender, loopback.Version, port, sent);
    // The 2000 ms limit makes a lost datagram fail the test instead of blocking it.
    ASSERT_TRUE(FApi->WaitReadable(receiver, 2000));
    std::array<std::uint8_t, 16> buffer{};
    const auto result = FApi->ReceiveFrom(receiver, buffer, loopback.Version);
    EXPECT_EQ(result.ByteCount, 5);
    EXPECT_FALSE(result.Truncated);
    EXPECT_EQ(result.FromAddress, loopback.Text);
    EXPECT_EQ(result.FromPort, LocalPort(sender));
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), buffer.begin()));
  }
}

// A 100-byte datagram of values 1 to 100 arrives in a 10-byte buffer: the first 10 bytes (1 to 10)
// are kept, ByteCount is 10, and Truncated is set.
TEST_F(WinsockSocketApiTest, LongDatagramKeepsWhatFitsAndIsMarkedTruncated) {
  std::uint16_t port = 0;
  const auto receiver = BoundUdp(ivIPv4, port);
  const auto sender = Udp(ivIPv4);
  std::vector<std::uint8_t> sent(100);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i + 1);
  Send(sender, ivIPv4, port, sent);
  ASSERT_TRUE(FApi->WaitReadable(receiver, 2000));
  std::array<std::uint8_t, 10> buffer{};
  const auto result = FApi->ReceiveFrom(receiver, buffer, ivIPv4);
  EXPECT_TRUE(result.Truncated);
  EXPECT_EQ(result.ByteCount, 10);
  EXPECT_EQ(result.FromAddress, "127.0.0.1");
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), sent.begin()));
}

TEST_F(WinsockSocketApiTest, WaitPollsTimesOutAndRefusesNegativeLimits) {
  std::uint16_t port = 0;
  const auto receiver = BoundUdp(ivIPv4, port);
  // A limit of 0 only polls. The 300 ms wait must take at least 250 ms, which leaves room for tick
  // granularity, and -5 must fail with 10022.
  EXPECT_FALSE(FApi->WaitReadable(receiver, 0));
  const DWORD before = GetTickCount();
  EXPECT_FALSE(FApi->WaitReadable(receiver, 300));
  EXPECT_GE(GetTickCount() - before, 250u);
  EXPECT_EQ(SocketErrorOf([&] { FApi->WaitReadable(receiver, -5); }), 10022);
  // -2 waits without limit: a datagram already queued ends it at once.
  const auto sender = Udp(ivIPv4);
  const std::array<std::uint8_t, 1> one{7};
  Send(sender, ivIPv4, port, one);
  EXPECT_TRUE(FApi->WaitReadable(receiver, -2));
}

TEST_F(WinsockSocketApiTest, ClosedSocketIsNotASocket) {
  // Not recorded in FSockets, because it is closed here and TearDown would close it a second time.
  const auto s = FApi->OpenSocket(ivIPv4, SOCK_DGRAM, IPPROTO_UDP);
  FApi->CloseSocket(s);
  try {
    FApi->WaitReadable(s, 0);
    FAIL() << "waited on a closed socket";
  } catch (const ENotASocket& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10038);
  }
}

TEST_F(WinsockSocketApiTest, OptionsReachTheirWinsockNumbers) {
  const struct {
    TIPVersion Version;
    TSocketOption Option;
    int Level;
    int Name;
    int Value;
  } cases[] = {
      {ivIPv4, TSocketOption::IpTtl, 0, 4, 77},
      {ivIPv6, TSocketOption::Ipv6UnicastHops, 41, 4, 9},
      {ivIPv6, TSocketOption::Ipv6PacketInfo, 41, 19, 1},
      {ivIPv6, TSocketOption::Ipv6HopLimit, 41, 21, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto s = Udp(c.Version);
    FApi->SetIntOption(s, c.Option, c.Value);
    int value = -1;
    int length = sizeof value;
    ASSERT_EQ(getsockopt(static_cast<SOCKET>(s), c.Level, c.Name, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_EQ(value, c.Value);
  }
}

// The sender sets its hops to 7, and the receiver asks for packet information and the hop limit,
// so the control data must report 7 and the loopback destination.
TEST_F(WinsockSocketApiTest, ReceiveWithControlReadsDestinationAndHopLimit) {
  std::uint16_t port = 0;
  const auto receiver = BoundUdp(ivIPv6, port);
  FApi->SetIntOption(receiver, TSocketOption::Ipv6PacketInfo, 1);
  FApi->SetIntOption(receiver, TSocketOption::Ipv6HopLimit, 1);
  const auto sender = Udp(ivIPv6);
  FApi->SetIntOption(sender, TSocketOption::Ipv6UnicastHops, 7);
  const std::array<std::uint8_t, 3> sent{9, 8, 7};
  Send(sender, ivIPv6, port, sent);
  ASSERT_TRUE(FApi->WaitReadable(receiver, 2000));
  TPacketInfo info;
  // A preset value that must survive the call, showing that ReceiveWithControl does not write
  // FromAddress into info.
  info.FromAddress = "kept by the backend";
  std::array<std::uint8_t, 8> buffer{};
  const auto result = FApi->ReceiveWithControl(receiver, buffer, info);
  EXPECT_EQ(result.ByteCount, 3);
  EXPECT_FALSE(result.Truncated);
  EXPECT_EQ(result.FromAddress, "0:0:0:0:0:0:0:1");
  EXPECT_EQ(result.FromPort, LocalPort(sender));
  EXPECT_EQ(info.ToAddress, "0:0:0:0:0:0:0:1");
  EXPECT_EQ(info.ToInterface, 1);  // lo is the namespace's first interface
  EXPECT_EQ(info.HopLimit, 7);
  // The sender fields are the stack's to set.
  EXPECT_EQ(info.FromAddress, "kept by the backend");
}

TEST_F(WinsockSocketApiTest, NamesResolveFromTheHostsFile) {
  const struct {
    const char* Host;
    TIPVersion Version;
    const char* Expected;
  } found[] = {
      {"loopback-two.test", ivIPv4, "127.0.0.2"},
      {"loopback6.test", ivIPv6, "0:0:0:0:0:0:0:1"},
  };
  for (const auto& c : found) EXPECT_EQ(FApi->ResolveName(c.Host, c.Version), c.Expected) << c.Host;
  for (const auto version : {ivIPv4, ivIPv6}) {
    // An unknown name must fail with 11001 for both IP versions.
    EXPECT_EQ(SocketErrorOf([&] { FApi->ResolveName("no-such-host.test", version); }), 11001);
  }
}

TEST_F(WinsockSocketApiTest, RouteToLoopbackStartsAtLoopback) {
  const auto s = Udp(ivIPv6);
  TIPv6Bytes loopback{};
  // Builds the loopback address ::1 as raw bytes: all zero except a final 1.
  loopback[15] = 1;
  try {
    EXPECT_EQ(FApi->QueryRouteSource(s, loopback, 0), loopback);
  } catch (const ESocketError& e) {
    // Wine answers the routing query for IPv4 destinations only.
    if (UnderWine() && e.SocketErrorCode() == 10047) GTEST_SKIP() << "no IPv6 routing query under Wine";
    // Any other error, or any error outside Wine, is rethrown so that the test fails.
    throw;
  }
}

// There is no assertion: an exception from opening the raw socket or setting its TTL fails the
// test. The socket goes into FSockets so that TearDown closes it.
TEST_F(WinsockSocketApiTest, RawIcmpSocketOpensForAdministrators) {
  const auto s = FApi->OpenSocket(ivIPv4, SOCK_RAW, IPPROTO_ICMP);
  FSockets.push_back(s);
  FApi->SetIntOption(s, TSocketOption::IpTtl, 128);
}

}  // namespace
}  // namespace kvarza
