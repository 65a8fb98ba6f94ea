// The echo-service socket against a scripted service: what the layers above receive for
// each outcome the service reports, on both IP versions. The service writes its reply
// records at the byte positions the system documents, typed here on their own.
#include "raw/winsock/EchoServiceSocket.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "raw/Address.h"
#include "raw/Checksum.h"
#include "raw/NetExceptions.h"

namespace kvarza::winsock {
namespace {

// Reply records: IPv4 on x64 (address, status, round trip, data size, reserved, data
// pointer, options: TTL, TOS); IPv6 (packed address block, then status).
constexpr std::size_t V4Address = 0, V4Status = 4, V4DataSize = 12, V4DataPointer = 16, V4Ttl = 24, V4Record = 40;
constexpr std::size_t V6Address = 6, V6Scope = 22, V6Status = 28, V6Data = 36;

class TScriptedService final : public TIcmpService {
 public:
  struct TCall {
    TIPVersion Version;
    HANDLE Event;
    std::vector<std::uint8_t> Data;
    int Ttl;
    DWORD Timeout;
    std::uint8_t* Reply;
    DWORD ReplySize;
    std::array<std::uint8_t, 16> Source{};
  };

  HANDLE Open(TIPVersion) override { return reinterpret_cast<HANDLE>(0x5150); }
  void Close(HANDLE) noexcept override { ++Closed; }
  DWORD SendEcho(HANDLE, HANDLE event, const sockaddr_in&, void* data, WORD size, IP_OPTION_INFORMATION& options,
                 void* reply, DWORD replySize, DWORD timeoutMs) override {
    return Record(ivIPv4, event, data, size, options, reply, replySize, timeoutMs, nullptr);
  }
  DWORD SendEcho6(HANDLE, HANDLE event, sockaddr_in6& source, sockaddr_in6&, void* data, WORD size,
                  IP_OPTION_INFORMATION& options, void* reply, DWORD replySize, DWORD timeoutMs) override {
    return Record(ivIPv6, event, data, size, options, reply, replySize, timeoutMs, &source);
  }
  DWORD ParseReplies(TIPVersion, void* reply, DWORD) override {
    for (const auto& call : Calls) {
      if (call.Reply == reply) return Status(call) == 11010 || Status(call) == 11050 ? 0 : 1;
    }
    return 0;
  }
  DWORD LastError() override { return FLastError; }

  // The service's outcome of call: the record written, then the event set.
  void Complete(std::size_t call, DWORD status, const std::string& from, std::uint8_t ttl = 61, std::uint32_t scope = 0) {
    auto& c = Calls.at(call);
    std::memset(c.Reply, 0, c.ReplySize);
    if (c.Version == ivIPv4) {
      const auto address = *ParseIPv4Literal(from);
      std::memcpy(c.Reply + V4Address, address.data(), 4);
      std::memcpy(c.Reply + V4Status, &status, 4);
      const auto size = static_cast<std::uint16_t>(status == 0 ? c.Data.size() : 0);
      std::memcpy(c.Reply + V4DataSize, &size, 2);
      std::uint8_t* data = c.Reply + V4Record;
      std::memcpy(c.Reply + V4DataPointer, &data, sizeof data);
      c.Reply[V4Ttl] = ttl;
      if (status == 0) std::memcpy(data, c.Data.data(), c.Data.size());
    } else {
      const auto address = *ParseIPv6Literal(from);
      std::memcpy(c.Reply + V6Address, address.data(), 16);
      std::memcpy(c.Reply + V6Scope, &scope, 4);
      std::memcpy(c.Reply + V6Status, &status, 4);
      if (status == 0) std::memcpy(c.Reply + V6Data, c.Data.data(), c.Data.size());
    }
    SetEvent(c.Event);
  }

  std::vector<TCall> Calls;
  int Closed = 0;
  DWORD Answer = 0;                 // what SendEcho returns
  DWORD FLastError = ERROR_IO_PENDING;

 private:
  static DWORD Status(const TCall& c) {
    DWORD status = 0;
    std::memcpy(&status, c.Reply + (c.Version == ivIPv4 ? V4Status : V6Status), 4);
    return status;
  }

  DWORD Record(TIPVersion version, HANDLE event, void* data, WORD size, IP_OPTION_INFORMATION& options, void* reply,
               DWORD replySize, DWORD timeoutMs, const sockaddr_in6* source) {
    TCall call{version, event, {}, options.Ttl, timeoutMs, static_cast<std::uint8_t*>(reply), replySize};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    call.Data.assign(bytes, bytes + size);
    if (source != nullptr) std::memcpy(call.Source.data(), &source->sin6_addr, 16);
    Calls.push_back(std::move(call));
    return Answer;
  }
};

sockaddr_storage Address(const std::string& text) {
  sockaddr_storage storage{};
  if (const auto v4 = ParseIPv4Literal(text)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr, v4->data(), 4);
    std::memcpy(&storage, &a, sizeof a);
  } else {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    std::memcpy(&a.sin6_addr, ParseIPv6Literal(text)->data(), 16);
    a.sin6_scope_id = 3;
    std::memcpy(&storage, &a, sizeof a);
  }
  return storage;
}

// An echo request as the client builds it: identifier 0x1234, sequence 65535, a stamp,
// then a payload up to size.
std::vector<std::uint8_t> Request(TIPVersion version, std::size_t size) {
  std::vector<std::uint8_t> r(size, 0);
  r[0] = version == ivIPv4 ? 8 : 128;
  r[4] = 0x34, r[5] = 0x12, r[6] = 0xFF, r[7] = 0xFF;
  r[8] = 0xA1, r[9] = 0xB2, r[10] = 0xC3, r[11] = 0xD4;
  for (std::size_t i = 12; i < size; ++i) r[i] = static_cast<std::uint8_t>('a' + i % 26);
  return r;
}

// Addresses as the socket library writes them.
std::string Text(const std::string& literal) { return FormatIPv6(*ParseIPv6Literal(literal)); }

std::uint16_t SumOf(std::span<const std::uint8_t> bytes) { return InternetChecksum(bytes); }

std::uint16_t SumV6(std::span<const std::uint8_t> message, const std::string& from, const std::string& to) {
  std::vector<std::uint8_t> pseudo(40, 0);
  const auto f = *ParseIPv6Literal(from);
  const auto t = *ParseIPv6Literal(to);
  std::copy(f.begin(), f.end(), pseudo.begin());
  std::copy(t.begin(), t.end(), pseudo.begin() + 16);
  pseudo[34] = static_cast<std::uint8_t>(message.size() >> 8);
  pseudo[35] = static_cast<std::uint8_t>(message.size());
  pseudo[39] = 58;
  pseudo.insert(pseudo.end(), message.begin(), message.end());
  return InternetChecksum(pseudo);
}

class EchoServiceSocketTest : public ::testing::Test {
 protected:
  std::unique_ptr<TEchoServiceSocket> Open(TIPVersion version) {
    return std::make_unique<TEchoServiceSocket>(Service, Retired, version, Service.Open(version));
  }

  TScriptedService Service;
  TRetiredEchoes Retired;
};

TEST_F(EchoServiceSocketTest, IPv4EchoArrivesAsTheRawSocketsDatagram) {
  auto socket = Open(ivIPv4);
  socket->SetTtl(128);
  const auto request = Request(ivIPv4, 32);
  EXPECT_EQ(socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), request), 32);
  ASSERT_EQ(Service.Calls.size(), 1u);
  const auto& call = Service.Calls[0];
  // The service gets what follows the header: stamp and payload, and our time to live.
  EXPECT_EQ(call.Data, std::vector<std::uint8_t>(request.begin() + 8, request.end()));
  EXPECT_EQ(call.Ttl, 128);
  EXPECT_EQ(call.Timeout, ServiceTimeoutMs);

  EXPECT_FALSE(socket->WaitReadable(0));
  Service.Complete(0, 0, "198.18.1.2", 61);
  ASSERT_TRUE(socket->WaitReadable(1000));
  std::vector<std::uint8_t> buffer(52, 0xEE);
  const auto result = socket->Receive(buffer, nullptr);
  EXPECT_EQ(result.ByteCount, 52);
  EXPECT_FALSE(result.Truncated);
  EXPECT_EQ(result.FromAddress, "198.18.1.2");

  const std::span<const std::uint8_t> header(buffer.data(), 20);
  EXPECT_EQ(buffer[0], 0x45);
  EXPECT_EQ(buffer[2] * 256 + buffer[3], 52);
  EXPECT_EQ(buffer[8], 61);
  EXPECT_EQ(buffer[9], 1);
  EXPECT_EQ(SumOf(header), 0) << "IP header checksum";
  EXPECT_EQ(FormatIPv4(std::span<const std::uint8_t, 4>(buffer.data() + 12, 4)), "198.18.1.2");
  EXPECT_EQ(FormatIPv4(std::span<const std::uint8_t, 4>(buffer.data() + 16, 4)), "198.18.1.1");
  // An echo reply with our identifier, sequence number, stamp and payload.
  EXPECT_EQ(buffer[20], 0);
  EXPECT_EQ(buffer[21], 0);
  EXPECT_TRUE(std::equal(request.begin() + 4, request.end(), buffer.begin() + 24));
  EXPECT_EQ(SumOf(std::span<const std::uint8_t>(buffer).subspan(20)), 0) << "ICMP checksum";
  // Nothing more to read.
  EXPECT_FALSE(socket->WaitReadable(0));
}

TEST_F(EchoServiceSocketTest, IPv6EchoGivesItsAddressesAsThePacketInformation) {
  auto socket = Open(ivIPv6);
  socket->SetTtl(77);
  const auto request = Request(ivIPv6, 40);
  socket->Send(Address("fd7e:5a1f:1::2"), Address("fd7e:5a1f:1::1"), request);
  ASSERT_EQ(Service.Calls.size(), 1u);
  EXPECT_EQ(Service.Calls[0].Ttl, 77);
  EXPECT_EQ(FormatIPv6(Service.Calls[0].Source), Text("fd7e:5a1f:1::1"));
  Service.Complete(0, 0, "fd7e:5a1f:1::2", 0, 3);
  ASSERT_TRUE(socket->WaitReadable(1000));

  std::vector<std::uint8_t> buffer(120);
  TPacketInfo info;
  info.HopLimit = 9;  // left from an earlier receive: the service gives none
  const auto result = socket->Receive(buffer, &info);
  // The message alone, as the raw ICMPv6 socket delivers it.
  EXPECT_EQ(result.ByteCount, 40);
  EXPECT_EQ(buffer[0], 129);
  EXPECT_TRUE(std::equal(request.begin() + 4, request.end(), buffer.begin() + 4));
  EXPECT_EQ(SumV6(std::span<const std::uint8_t>(buffer).first(40), "fd7e:5a1f:1::2", "fd7e:5a1f:1::1"), 0);
  EXPECT_EQ(info.FromAddress, Text("fd7e:5a1f:1::2"));
  EXPECT_EQ(info.ToAddress, Text("fd7e:5a1f:1::1"));
  EXPECT_EQ(info.ToInterface, 3);
  EXPECT_EQ(info.HopLimit, 0);
}

// Every status the service reports, on both versions: the ICMP message it stands for
// (quoting our request behind the message's header), no datagram at all, or an error.
TEST_F(EchoServiceSocketTest, EachStatusBecomesItsMessageOrError) {
  struct TCase {
    TIPVersion Version;
    DWORD Status;
    int Type;  // -1: no datagram
    int Code;
    int Error;
  };
  const TCase cases[] = {
      {ivIPv4, 11002, 3, 0, 0},   {ivIPv4, 11003, 3, 1, 0},  {ivIPv4, 11004, 3, 2, 0},
      {ivIPv4, 11005, 3, 3, 0},   {ivIPv4, 11009, 3, 4, 0},  {ivIPv4, 11012, 3, 5, 0},
      {ivIPv4, 11013, 11, 0, 0},  {ivIPv4, 11014, 11, 1, 0}, {ivIPv4, 11015, 12, 0, 0},
      {ivIPv4, 11016, 4, 0, 0},   {ivIPv6, 11002, 1, 0, 0},  {ivIPv6, 11003, 1, 3, 0},
      {ivIPv6, 11004, 1, 1, 0},   {ivIPv6, 11005, 1, 4, 0},  {ivIPv6, 11009, 2, 0, 0},
      {ivIPv6, 11013, 3, 0, 0},   {ivIPv6, 11014, 3, 1, 0},  {ivIPv6, 11015, 4, 0, 0},
      {ivIPv6, 11043, 4, 1, 0},   {ivIPv6, 11045, 1, 2, 0},  {ivIPv6, 11012, 0, 0, 10051},
      {ivIPv4, 11010, -1, 0, 0},  {ivIPv6, 11010, -1, 0, 0}, {ivIPv4, 11001, 0, 0, 10055},
      {ivIPv4, 11006, 0, 0, 10055}, {ivIPv4, 11007, 0, 0, 10042}, {ivIPv4, 11008, 0, 0, 10050},
      {ivIPv4, 11011, 0, 0, 10022}, {ivIPv4, 11018, 0, 0, 10049}, {ivIPv4, 11050, 0, 0, 10050},
      {ivIPv4, 12345, 0, 0, 10050},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Version == ivIPv4 ? "IPv4 " : "IPv6 ") << c.Status);
    Service.Calls.clear();
    auto socket = Open(c.Version);
    const auto request = Request(c.Version, 32);
    const bool v4 = c.Version == ivIPv4;
    socket->Send(Address(v4 ? "198.18.1.2" : "fd7e:5a1f:1::2"), Address(v4 ? "198.18.1.1" : "fd7e:5a1f:1::1"),
                 request);
    Service.Complete(0, c.Status, v4 ? "198.18.7.1" : "fd7e:5a1f:7::1", 250);
    if (c.Type < 0) {
      EXPECT_FALSE(socket->WaitReadable(50));
      continue;
    }
    ASSERT_TRUE(socket->WaitReadable(1000));
    std::vector<std::uint8_t> buffer(v4 ? 52 : 112);
    if (c.Error != 0) {
      try {
        socket->Receive(buffer, nullptr);
        ADD_FAILURE() << "no error";
      } catch (const ESocketError& e) {
        EXPECT_EQ(e.SocketErrorCode(), c.Error);
      }
      continue;
    }
    TPacketInfo info;
    const auto result = socket->Receive(buffer, &info);
    const std::size_t at = v4 ? 20 : 0;
    EXPECT_EQ(buffer[at], c.Type);
    EXPECT_EQ(buffer[at + 1], c.Code);
    // From the router that reported it; our request quoted from its first byte, as far
    // as the room allows (on IPv4 the receive buffer of a 32-byte request: 24 bytes).
    EXPECT_EQ(result.FromAddress, v4 ? "198.18.7.1" : Text("fd7e:5a1f:7::1"));
    const std::size_t quoted = v4 ? 24 : 32;
    EXPECT_EQ(result.ByteCount, static_cast<std::int32_t>(at + 8 + quoted));
    EXPECT_TRUE(std::equal(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(quoted),
                           buffer.begin() + static_cast<std::ptrdiff_t>(at + 8)));
    if (v4) {
      EXPECT_EQ(buffer[8], 250);
      EXPECT_EQ(SumOf(std::span<const std::uint8_t>(buffer).subspan(20, 32)), 0);
    }
  }
}

TEST_F(EchoServiceSocketTest, TooLittleRoomForTheQuoteIsATruncatedDatagram) {
  auto socket = Open(ivIPv4);
  socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), Request(ivIPv4, 32));
  Service.Complete(0, 11003, "198.18.1.2");
  ASSERT_TRUE(socket->WaitReadable(1000));
  std::vector<std::uint8_t> buffer(39);  // header, message header and 11 bytes: no stamp
  EXPECT_TRUE(socket->Receive(buffer, nullptr).Truncated);
}

TEST_F(EchoServiceSocketTest, WaitsAsASocketDoes) {
  auto socket = Open(ivIPv4);
  // Nothing under way: the time passes, nothing comes.
  const auto start = GetTickCount64();
  EXPECT_FALSE(socket->WaitReadable(150));
  // The system tick moves in steps of up to 16 ms: far enough from returning at once.
  EXPECT_GE(GetTickCount64() - start, 100u);
  EXPECT_THROW(socket->WaitReadable(-5), ESocketError);
  EXPECT_FALSE(socket->WaitReadable(-2));
  // Two echoes: the later finishes first and is read first, the earlier then.
  socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), Request(ivIPv4, 32));
  auto second = Request(ivIPv4, 32);
  second[6] = 0;
  socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), second);
  Service.Complete(1, 0, "198.18.1.2");
  ASSERT_TRUE(socket->WaitReadable(1000));
  std::vector<std::uint8_t> buffer(52);
  socket->Receive(buffer, nullptr);
  EXPECT_EQ(buffer[26], 0);
  EXPECT_FALSE(socket->WaitReadable(0));
  Service.Complete(0, 0, "198.18.1.2");
  ASSERT_TRUE(socket->WaitReadable(-2));
  socket->Receive(buffer, nullptr);
  EXPECT_EQ(buffer[26], 0xFF);
  EXPECT_THROW(socket->Receive(buffer, nullptr), ESocketError) << "nothing left: would block";
}

TEST_F(EchoServiceSocketTest, RefusedRequestsRaiseTheirSocketError) {
  struct TCase {
    DWORD Error;
    int SocketError;
  };
  const TCase cases[] = {{11050, 10050}, {ERROR_NETWORK_UNREACHABLE, 10051}, {ERROR_HOST_UNREACHABLE, 10065},
                         {ERROR_NOT_ENOUGH_MEMORY, 10055}, {ERROR_INVALID_PARAMETER, 10022}, {11018, 10049}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    Service.FLastError = c.Error;
    auto socket = Open(ivIPv4);
    try {
      socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), Request(ivIPv4, 32));
      ADD_FAILURE() << "sent";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), c.SocketError);
    }
  }
  // Only echo requests go through the service.
  Service.FLastError = ERROR_IO_PENDING;
  auto socket = Open(ivIPv4);
  auto other = Request(ivIPv4, 32);
  other[0] = 13;
  EXPECT_THROW(socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), other), ESocketError);
  EXPECT_THROW(socket->SetTtl(256), ESocketError);
}

// An echo still under way when its socket closes keeps its buffer until the service is
// done with it.
TEST_F(EchoServiceSocketTest, ClosingKeepsUnfinishedEchoesUntilTheServiceIsDone) {
  auto socket = Open(ivIPv4);
  socket->Send(Address("198.18.1.2"), Address("198.18.1.1"), Request(ivIPv4, 32));
  socket.reset();
  EXPECT_EQ(Service.Closed, 1);
  EXPECT_EQ(Retired.Count(), 1u);
  Retired.FreeFinished();
  EXPECT_EQ(Retired.Count(), 1u);
  Service.Complete(0, 0, "198.18.1.2");  // writes into the kept buffer
  Retired.FreeFinished();
  EXPECT_EQ(Retired.Count(), 0u);
}

}  // namespace
}  // namespace kvarza::winsock
