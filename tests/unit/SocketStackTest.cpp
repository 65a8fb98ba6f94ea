/*
 * Tests TSocketStack's address lookup and checksum storing against a fake socket API, and also the
 * socket error texts and exceptions. The fixture installs the fake before taking a use of the
 * stack, so the stack in use reads the fake's IPv6 flag. Each test reaches the stack through
 * Instance() and then inspects what the fake recorded: the names resolved and the route queries
 * made. Checksum results are compared with sums computed on their own by InternetChecksum,
 * including a hand-built IPv6 pseudo-header. Every refused call is checked to leave the packet
 * byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "raw/Checksum.h"
#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"
#include "raw/SocketStack.h"
#include "rtl/Bytes.h"
#include "rtl/Exception.h"

namespace kvarza {
namespace {

// Resolves every name to one address and records the call; routes every destination
// from one source. Nothing else may be reached from the byte operations under test.
class TFakeSocketApi : public TSocketApi {
 public:
  // One QueryRouteSource call as received, so tests can check which destination and port the stack
  // asked a route for.
  struct TRouteQuery {
    TIPv6Bytes Destination;
    std::uint16_t Port;
  };

  // Reported by IPv6NameServicesAvailable; tests change it only through RecreateStack.
  bool IPv6Available = true;
  // When set, QueryRouteSource records the query and then raises the NetworkUnreachable socket
  // error instead of returning a source.
  bool RouteFails = false;
  // The source address every route query answers with; the IPv6 checksum tests build their
  // expected pseudo-header from this same value.
  TIPv6Bytes RouteSource{0xFD, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
  // Each ResolveName call in order, as host and requested version; empty means the stack answered
  // without the resolver.
  std::vector<std::pair<std::string, TIPVersion>> Resolved;
  std::vector<TRouteQuery> RouteQueries;

  void StartUp() override {}
  void CleanUp() noexcept override {}
  bool IPv6NameServicesAvailable() override { return IPv6Available; }
  std::string ResolveName(const std::string& host, TIPVersion version) override {
    Resolved.emplace_back(host, version);
    // Fixed answers, one per version, that no case in the lookup table expects as a literal
    // result, so getting either back shows the resolver answered.
    return version == ivIPv4 ? "198.18.0.7" : "FD7E:0:0:0:0:0:0:7";
  }
  TIPv6Bytes QueryRouteSource(TNativeSocket, const TIPv6Bytes& destination, std::uint16_t port) override {
    // Recorded before the failure check, so a refused route still counts as a query.
    RouteQueries.push_back({destination, port});
    if (RouteFails) RaiseSocketError(SocketErrors::NetworkUnreachable);
    return RouteSource;
  }

  // Socket calls that the lookup and checksum paths must not make: each one marks the test failed
  // and returns a value-initialised result, so an unexpected call fails without stopping the test.
  TNativeSocket OpenSocket(TIPVersion, int, int) override { return Unexpected<TNativeSocket>("OpenSocket"); }
  void CloseSocket(TNativeSocket) noexcept override { ADD_FAILURE() << "CloseSocket"; }
  void SetIntOption(TNativeSocket, TSocketOption, int) override { Unexpected<int>("SetIntOption"); }
  bool WaitReadable(TNativeSocket, int) override { return Unexpected<bool>("WaitReadable"); }
  TReceiveResult ReceiveFrom(TNativeSocket, std::span<std::uint8_t>, TIPVersion) override {
    return Unexpected<TReceiveResult>("ReceiveFrom");
  }
  TReceiveResult ReceiveWithControl(TNativeSocket, std::span<std::uint8_t>, TPacketInfo&) override {
    return Unexpected<TReceiveResult>("ReceiveWithControl");
  }
  std::int32_t SendTo(TNativeSocket, std::span<const std::uint8_t>, std::uint16_t, TIPVersion,
                      std::span<const std::uint8_t>) override {
    return Unexpected<std::int32_t>("SendTo");
  }

 private:
  template <class T>
  T Unexpected(const char* call) {
    // ADD_FAILURE records a non-fatal failure and lets the call return normally.
    ADD_FAILURE() << "unexpected system call " << call;
    return T{};
  }
};

class SocketStackTest : public ::testing::Test {
 protected:
  // The fake is installed before AddUse, so the stack taken into use reads its IPv6 flag through
  // the fake rather than the system.
  void SetUp() override {
    TSocketStack::UseApi(&FApi);
    TSocketStack::AddUse();
  }
  void TearDown() override {
    // The reverse order of SetUp: the use is released while the fake is still installed, and then
    // the API pointer is cleared because FApi is destroyed with the fixture.
    TSocketStack::ReleaseUse();
    TSocketStack::UseApi(nullptr);
  }
  // The stack reads whether IPv6 name services exist when it is created.
  void RecreateStack(bool ipv6Available) {
    // Releasing and then re-adding the use gives a stack that reads the new flag; setting the flag
    // alone would not reach the stack already created.
    TSocketStack::ReleaseUse();
    FApi.IPv6Available = ipv6Available;
    TSocketStack::AddUse();
  }
  TSocketStack& Stack() { return TSocketStack::Instance(); }

  TFakeSocketApi FApi;
};

// One lookup: the host and version given, the exact text expected back, and whether the fake
// resolver must have been called once with that same host and version.
struct TLookupCase {
  std::string Host;
  TIPVersion Version;
  std::string Expected;
  bool Resolves;  // goes to the system's resolver
};

TEST_F(SocketStackTest, LookupAnswersLiteralsAndLocalhostWithoutTheResolver) {
  // Literals come back without the resolver. IPv4 literals come back as given, even with a
  // trailing dot or a leading space. IPv6 literals come back in full upper-case hex groups, and an
  // embedded IPv4 part becomes two groups. localhost is matched case-insensitively only for IPv4.
  // "localhost.", IPv4 forms with three or five parts or a part of 256, and an IPv4 literal asked
  // for as IPv6 all go to the resolver.
  const std::vector<TLookupCase> cases = {
      {"LOCALHOST", ivIPv4, "127.0.0.1", false},
      {"localhost", ivIPv4, "127.0.0.1", false},
      {"LocalHost", ivIPv4, "127.0.0.1", false},
      {"10.0.0.1", ivIPv4, "10.0.0.1", false},
      {"10.0.0.1.", ivIPv4, "10.0.0.1.", false},
      {" 10.0.0.1", ivIPv4, " 10.0.0.1", false},
      {"10.0.0", ivIPv4, "198.18.0.7", true},
      {"10.0.0.1.5", ivIPv4, "198.18.0.7", true},
      {"10.0.0.256", ivIPv4, "198.18.0.7", true},
      {"localhost.", ivIPv4, "198.18.0.7", true},
      {"kvarza.example", ivIPv4, "198.18.0.7", true},
      {"::1", ivIPv6, "0:0:0:0:0:0:0:1", false},
      {"fe80::20c:29ff:fe12:3456", ivIPv6, "FE80:0:0:0:20C:29FF:FE12:3456", false},
      {"::ffff:192.168.1.1", ivIPv6, "0:0:0:0:0:FFFF:C0A8:101", false},
      {"localhost", ivIPv6, "FD7E:0:0:0:0:0:0:7", true},
      {"10.0.0.1", ivIPv6, "FD7E:0:0:0:0:0:0:7", true},
      {"1::2::3", ivIPv6, "FD7E:0:0:0:0:0:0:7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host + (c.Version == ivIPv4 ? " IPv4" : " IPv6"));
    // Cleared for each case so the size check below counts only this lookup's resolver calls.
    FApi.Resolved.clear();
    EXPECT_EQ(Stack().LookupAddress(c.Host, c.Version), c.Expected);
    if (c.Resolves) {
      ASSERT_EQ(FApi.Resolved.size(), 1u);
      EXPECT_EQ(FApi.Resolved[0].first, c.Host);
      EXPECT_EQ(FApi.Resolved[0].second, c.Version);
    } else {
      EXPECT_TRUE(FApi.Resolved.empty());
    }
  }
}

TEST_F(SocketStackTest, IPv6NamesNeedTheNameServicesButLiteralsDoNot) {
  // Without IPv6 name services an IPv6 literal still parses, but a name raises EIPv6Unavailable
  // before any resolver call, as the empty Resolved list shows.
  RecreateStack(false);
  EXPECT_EQ(Stack().LookupAddress("::1", ivIPv6), "0:0:0:0:0:0:0:1");
  try {
    Stack().LookupAddress("localhost", ivIPv6);
    FAIL() << "no exception";
  } catch (const EIPv6Unavailable& e) {
    EXPECT_STREQ(e.what(), "IPv6 unavailable");
  }
  EXPECT_TRUE(FApi.Resolved.empty());
}

TEST_F(SocketStackTest, UnknownIPVersionIsRefused) {
  // A version value the stack does not handle; both calls below must raise EIPVersionUnsupported.
  const auto other = static_cast<TIPVersion>(2);
  TBytes packet(8);
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { Stack().LookupAddress("10.0.0.1", other); },
           [&] { Stack().StoreChecksum(0, packet, 2, "10.0.0.1", 0, other); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EIPVersionUnsupported& e) {
      EXPECT_STREQ(e.what(), "The requested IPVersion / Address family is not supported.");
    }
  }
  // The refused StoreChecksum must not have written into the packet.
  EXPECT_EQ(packet, TBytes(8));
}

TEST_F(SocketStackTest, IPv4ChecksumCoversThePacketAsItIs) {
  TBytes packet{0x08, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x01};
  // IPv4 sums the packet alone in big-endian 16-bit words: 0x0800 + 0x0000 + 0x1234 + 0x0001 =
  // 0x1A35, which is complemented to 0xE5CA and stored as bytes E5 CA at offset 2.
  Stack().StoreChecksum(0, packet, 2, "10.0.0.1", 0, ivIPv4);
  EXPECT_EQ(packet, (TBytes{0x08, 0x00, 0xE5, 0xCA, 0x12, 0x34, 0x00, 0x01}));
  // With the checksum in place the whole packet sums to zero, which is how a receiver verifies it.
  EXPECT_EQ(InternetChecksum(packet.View()), 0);

  // The field is summed as it stands; the caller hands it over zeroed.
  TBytes dirty{0x08, 0x00, 0x01, 0x00, 0x12, 0x34, 0x00, 0x01};
  // The stale 0x0100 in the field is added: the sum becomes 0x1B35, and its complement 0xE4CA is
  // stored as bytes E4 CA, which LoadLE16 reads as 0xCAE4.
  Stack().StoreChecksum(0, dirty, 2, "10.0.0.1", 0, ivIPv4);
  EXPECT_EQ(dirty.LoadLE16(2), 0xCAE4);

  TBytes odd{0x01, 0x02, 0x03};
  // An odd length is padded with a zero byte: 0x0102 + 0x0300 = 0x0402, complemented to 0xFBFD and
  // written over bytes 0 and 1, with the third byte untouched.
  Stack().StoreChecksum(0, odd, 0, "10.0.0.1", 0, ivIPv4);
  EXPECT_EQ(odd, (TBytes{0xFB, 0xFD, 0x03}));

  TBytes tooShort{0x08, 0x00, 0x00};
  // Offset 2 in a 3-byte packet leaves no room for two checksum bytes, so ERangeError is raised
  // and nothing is written.
  EXPECT_THROW(Stack().StoreChecksum(0, tooShort, 2, "10.0.0.1", 0, ivIPv4), ERangeError);
  EXPECT_EQ(tooShort, (TBytes{0x08, 0x00, 0x00}));
  // No IPv4 checksum asked for a route source; only the IPv6 pseudo-header needs one.
  EXPECT_TRUE(FApi.RouteQueries.empty());
}

// The ICMPv6 checksum input laid out by hand: source, destination, the packet length in
// network order, three zero bytes, next header 58, then the packet as given.
TBytes PseudoHeaderAndPacket(const TIPv6Bytes& source, const TIPv6Bytes& destination, const TBytes& packet) {
  const auto n = packet.Length();
  TBytes all(40 + n);
  all.StoreBytes(0, source);
  all.StoreBytes(16, destination);
  // The length is written most significant byte first: for n = 32, i = 0..3 gives bytes 32..35 as
  // 0, 0, 0, 32, so LoadBE32(32) reads 32.
  for (std::int32_t i = 0; i < 4; ++i) all.SetAt(32 + i, static_cast<std::uint8_t>(n >> (24 - 8 * i)));
  // Bytes 36 to 38 stay zero from construction.
  all.SetAt(39, 58);
  all.StoreBytes(40, packet.View());
  return all;
}

// A packet to checksum and the offset at which its checksum is written.
struct TIPv6ChecksumCase {
  const char* Name;
  TBytes Packet;
  std::int32_t Offset;
};

TEST_F(SocketStackTest, IPv6ChecksumCoversThePseudoHeader) {
  const std::string destinationText = "FD7E:0:0:0:0:0:0:2";
  // The same destination as bytes; the route query must receive exactly these, parsed from
  // destinationText.
  const TIPv6Bytes destination{0xFD, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
  TBytes echo(32);
  // Type 128, then two words stored little-endian at bytes 4 and 6; the rest stays zero.
  echo.SetAt(0, 128);
  echo.StoreLE16(4, 0x1234);
  echo.StoreLE16(6, 3489);
  TBytes staleChecksum = echo;
  // The same packet with a non-zero value in bytes 2 and 3, which must not change the stored
  // result.
  staleChecksum.StoreLE16(2, 0xBEEF);
  TBytes offsetFour{0x81, 0x00, 0x55, 0x66, 0x00, 0x00, 0x07, 0x08};

  const std::vector<TIPv6ChecksumCase> cases = {
      {"echo request of 32 bytes", echo, 2},
      {"the old checksum field does not count", staleChecksum, 2},
      {"odd length", TBytes{0x80, 0x00, 0x12, 0x34, 0x01}, 2},
      {"bytes 2 and 3 are zeroed whatever the offset", offsetFour, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared so that each case must make exactly one route query of its own.
    FApi.RouteQueries.clear();
    auto packet = c.Packet;
    // The stack asks the fake for the route source toward the destination, sums the pseudo-header
    // and packet, and writes the result at the case's offset.
    Stack().StoreChecksum(0, packet, c.Offset, destinationText, 0, ivIPv6);

    ASSERT_EQ(FApi.RouteQueries.size(), 1u);
    EXPECT_EQ(FApi.RouteQueries[0].Destination, destination);
    EXPECT_EQ(FApi.RouteQueries[0].Port, 0);
    auto expected = c.Packet;
    // The expected result zeroes bytes 2 and 3 before summing, whatever the offset, so for
    // offsetFour the 0x55 0x66 pair is cleared and the sum lands at 4.
    expected.StoreLE16(2, 0);
    const auto sum = InternetChecksum(PseudoHeaderAndPacket(FApi.RouteSource, destination, expected).View());
    // Written the same way as the stack writes it, so the comparison below covers every byte, the
    // zeroed field included.
    expected.StoreLE16(c.Offset, sum);
    EXPECT_EQ(packet, expected);
  }
  // A receiver that builds the same pseudo-header verifies the checksum as zero.
  auto packet = echo;
  // Stored over the zero field of echo; a receiver's sum then includes that field and comes to
  // zero.
  Stack().StoreChecksum(0, packet, 2, destinationText, 0, ivIPv6);
  const auto verify = PseudoHeaderAndPacket(FApi.RouteSource, destination, packet);
  // The 32-byte packet's length appears big-endian in the pseudo-header.
  EXPECT_EQ(verify.LoadBE32(32), 32u);
  EXPECT_EQ(InternetChecksum(verify.View()), 0);
}

TEST_F(SocketStackTest, RefusedIPv6ChecksumLeavesThePacketAsItWas) {
  const TBytes original{0x80, 0x00, 0xAB, 0xCD, 0x12, 0x34, 0x0D, 0xA1};
  const std::string destination = "FD7E:0:0:0:0:0:0:2";

  auto packet = original;
  // The fake now raises NetworkUnreachable from the route query; the error must reach the caller
  // with its code and table text, and the field must keep 0xAB 0xCD.
  FApi.RouteFails = true;
  try {
    Stack().StoreChecksum(0, packet, 2, destination, 0, ivIPv6);
    ADD_FAILURE() << "no exception";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10051);
    EXPECT_STREQ(e.what(), "Socket Error # 10051\r\nNetwork is unreachable.");
  }
  EXPECT_EQ(packet, original);
  FApi.RouteFails = false;

  FApi.RouteQueries.clear();
  // One value below and one above the port range 0..65535.
  for (const std::int32_t port : {-1, 65536}) {
    SCOPED_TRACE(port);
    EXPECT_THROW(Stack().StoreChecksum(0, packet, 2, destination, port, ivIPv6), ERangeError);
    EXPECT_EQ(packet, original);
  }
  EXPECT_TRUE(FApi.RouteQueries.empty()) << "a bad port is refused before the route query";

  // Each of these leaves no place for the checksum: 3 bytes in all, offset 7 in an 8-byte packet
  // with one byte behind it, or a negative offset.
  for (const auto& [name, shortPacket, offset] :
       std::vector<std::tuple<const char*, TBytes, std::int32_t>>{
           {"fewer than 4 bytes", TBytes{0x80, 0x00, 0xAB}, 0},
           {"no room at the offset", original, 7},
           {"negative offset", original, -1}}) {
    SCOPED_TRACE(name);
    auto p = shortPacket;
    EXPECT_THROW(Stack().StoreChecksum(0, p, offset, destination, 0, ivIPv6), ERangeError);
    EXPECT_EQ(p, shortPacket);
  }

  // A stack without IPv6 name services refuses an IPv6 checksum even for a literal destination,
  // which a lookup alone would accept.
  RecreateStack(false);
  try {
    Stack().StoreChecksum(0, packet, 2, destination, 0, ivIPv6);
    ADD_FAILURE() << "no exception";
  } catch (const EIPv6Unavailable& e) {
    EXPECT_STREQ(e.what(), "IPv6 unavailable");
  }
  EXPECT_EQ(packet, original);
}

TEST(SocketErrorsTest, TextsAndMessage) {
  // Each code with its text. Codes with no text still get the full message, "Socket Error # ",
  // then the code, then CRLF.
  const std::vector<std::pair<int, std::string>> texts = {
      {10004, "Interrupted system call."},
      {10009, "Bad file number."},
      {10013, "Access denied."},
      {10014, "Buffer fault."},
      {10022, "Invalid argument."},
      {10024, "Too many open files."},
      {10035, "Operation would block."},
      {10036, "Operation now in progress."},
      {10037, "Operation already in progress."},
      {10038, "Socket operation on non-socket."},
      {10039, "Destination address required."},
      {10040, "Message too long."},
      {10041, "Protocol wrong type for socket."},
      {10042, "Bad protocol option."},
      {10043, "Protocol not supported."},
      {10044, "Socket type not supported."},
      {10045, "Operation not supported on socket."},
      {10046, "Protocol family not supported."},
      {10047, "Address family not supported by protocol family."},
      {10048, "Address already in use."},
      {10049, "Cannot assign requested address."},
      {10050, "Network is down."},
      {10051, "Network is unreachable."},
      {10052, "Net dropped connection or reset."},
      {10053, "Software caused connection abort."},
      {10054, "Connection reset by peer."},
      {10055, "No buffer space available."},
      {10056, "Socket is already connected."},
      {10057, "Socket is not connected."},
      {10058, "Cannot send or receive after socket is closed."},
      {10059, "Too many references, cannot splice."},
      {10060, "Connection timed out."},
      {10061, "Connection refused."},
      {10062, "Too many levels of symbolic links."},
      {10063, "File name too long."},
      {10064, "Host is down."},
      {10065, "No route to host."},
      {10066, "Directory not empty"},
      {11001, "Host not found."},
      // Codes without a text.
      {0, ""},
      {10005, ""},
      {10093, ""},
      {11002, ""},
  };
  for (const auto& [code, text] : texts) {
    SCOPED_TRACE(code);
    EXPECT_EQ(SocketErrorText(code), text);
    EXPECT_EQ(SocketErrorMessage(code), "Socket Error # " + std::to_string(code) + "\r\n" + text);
  }
}

TEST(SocketErrorsTest, Code10038IsNotASocketEveryOtherASocketError) {
  // Only 10038 raises the ENotASocket subtype; the others, including 10005 with no text, raise
  // plain ESocketError carrying the same code and message.
  for (const int code : {10038, 10013, 10005, 11001}) {
    SCOPED_TRACE(code);
    try {
      RaiseSocketError(code);
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), code);
      EXPECT_EQ(dynamic_cast<const ENotASocket*>(&e) != nullptr, code == 10038);
      EXPECT_EQ(e.Message(), SocketErrorMessage(code));
    }
  }
  // For a code without text the message ends at the CRLF.
  EXPECT_EQ(SocketErrorMessage(10005), "Socket Error # 10005\r\n");
}

}  // namespace
}  // namespace kvarza
