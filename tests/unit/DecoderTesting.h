// What the two reply decoder tests share: a client that exposes the decoders and reads a
// clock the test sets, the messages they feed it, and a fixture that starts every row
// from a marked record and a receive buffer of the version's length.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "icmp/IcmpClient.h"
#include "raw/SocketStack.h"
#include "rtl/Bytes.h"
#include "StatusMarks.h"

namespace kvarza::testing {

constexpr std::uint16_t Counter = 0x0DA1;
// Receive buffer: PacketSize + 20 (IPv4) or + 80 (IPv6).
constexpr std::int32_t PacketSize = 64;

class TDecoderClient : public TIcmpClient {
 public:
  using TCustomIcmpClient::DecodeReplyV4;
  using TCustomIcmpClient::DecodeReplyV6;
  using TCustomIcmpClient::MutableReplyBytes;
  using TCustomIcmpClient::SetSequenceCounter;
  using TRawBase::MutableLastPacketInfo;
  std::uint32_t Now = 0;

 protected:
  std::uint32_t TickCount() override { return Now; }
};

// An echo message (or any of type 128 and above on IPv6): header, identifier and sequence
// at 4 and 6, stamp at 8, then dataLength bytes "abcd…".
inline TBytes EchoMessage(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence,
                          std::uint32_t stamp, std::int32_t dataLength = 4) {
  TBytes icmp(12 + dataLength);
  icmp.SetAt(0, type);
  icmp.StoreLE16(4, identifier);
  icmp.StoreLE16(6, sequence);
  icmp.StoreLE32(8, stamp);
  for (std::int32_t i = 0; i < dataLength; ++i) icmp.SetAt(12 + i, static_cast<std::uint8_t>('a' + i));
  return icmp;
}

// Any other message: its own header with bytes 4 to 7, then our request (of type
// requestType) as it quotes it, read as if it began with the ICMP header: sequence at
// 14, stamp at 16; length bytes in all.
inline TBytes QuotingMessage(std::uint8_t type, std::uint8_t code, std::array<std::uint8_t, 4> rest,
                             std::uint16_t sequence, std::uint32_t stamp, std::uint8_t requestType,
                             std::int32_t length) {
  TBytes icmp(length);
  icmp.SetAt(0, type);
  icmp.SetAt(1, code);
  icmp.StoreBytes(4, rest);
  icmp.SetAt(8, requestType);
  icmp.StoreLE16(12, 0x4321);
  icmp.StoreLE16(14, sequence);
  icmp.StoreLE32(16, stamp);
  return icmp;
}

// A stamp, the tick count when the answer is decoded, and the round trip they give. When
// the count wrapped in between, the result is one less than the difference modulo 2^32.
struct TElapsedCase {
  std::uint32_t Stamp;
  std::uint32_t Now;
  std::uint32_t Elapsed;
};

inline constexpr TElapsedCase ElapsedCases[] = {
    {985, 1000, 15},
    {1000, 1000, 0},
    {0xFFFFFFF0, 0x00000010, 31},
    {1, 0, 0xFFFFFFFE},
};

class TDecoderTest : public ::testing::Test {
 protected:
  explicit TDecoderTest(TIPVersion version) : FVersion(version) {}
  void SetUp() override { Reset(); }

  // A fresh record and buffer state, for every row of a table.
  virtual void Reset() {
    FEarlier = MarkedStatus();
    Status = FEarlier;
    Client.SetIPVersion(FVersion);
    Client.SetSequenceCounter(Counter);
    Client.Now = 1000;
    Client.MutableReplyBytes().SetLength(PacketSize + (FVersion == ivIPv4 ? 20 : 80));
  }

  // Puts a datagram at the start of the receive buffer; the bytes behind it stay.
  void Receive(const TBytes& datagram) { Client.MutableReplyBytes().StoreBytes(0, datagram.View()); }
  bool Decode(std::uint32_t count) {
    return FVersion == ivIPv4 ? Client.DecodeReplyV4(count, Status) : Client.DecodeReplyV6(count, Status);
  }
  bool Decode(const TBytes& datagram) {
    Receive(datagram);
    return Decode(static_cast<std::uint32_t>(datagram.Length()));
  }

  // The stack's system api: constructing a client opens no socket.
  struct TSystemSockets {
    TSystemSockets() { TSocketStack::UseApi(nullptr); }
  } FSockets;
  TDecoderClient Client;
  TReplyStatus Status;
  TReplyStatus FEarlier;

 private:
  TIPVersion FVersion;
};

}  // namespace kvarza::testing
