/*
 * Feeds hand-built IPv4 datagrams into the client's IPv4 reply decoder and checks which ones it
 * accepts and what it writes into the reply record. Datagram() wraps an ICMP message from the
 * shared helpers in a minimal IPv4 header. TDecoderTest::Decode() copies that datagram to the
 * front of the receive buffer and decodes the given byte count. Matched() and EarlierWithKind()
 * build the expected record from the marked earlier one, so any field the decoder must leave alone
 * still shows its mark. Each table row calls Reset() first, which restores the record, counter,
 * clock and buffer length. The tests establish that only the sequence number decides a match,
 * which stamp position each kind reads, how the header length shifts offsets, and which short or
 * unknown inputs throw, fail or leave the record alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DecoderTesting.h"
#include "icmp/IcmpClient.h"
#include "icmp/IcmpMessages.h"
#include "raw/SocketStack.h"
#include "rtl/Bytes.h"
#include "rtl/Exception.h"
#include "StatusMarks.h"

namespace kvarza {
namespace {

using kvarza::testing::Counter;
using kvarza::testing::EchoMessage;
using kvarza::testing::MarkedStatus;
using kvarza::testing::PacketSize;
using kvarza::testing::StatusFields;

// Writes the listed bytes one after another from offset at, through a temporary TBytes built from
// the list.
void Put(TBytes& bytes, std::int32_t at, std::initializer_list<std::uint8_t> values) {
  bytes.StoreBytes(at, TBytes(values).View());
}

// An error or redirect quoting our request, as the decoder reads it.
TBytes QuotingMessage(std::uint8_t type, std::uint8_t code, std::array<std::uint8_t, 4> rest,
                      std::uint16_t sequence, std::uint32_t stamp) {
  // Request type 8 and a length of 20 give an 8-byte message header followed by the first 12 bytes
  // of the echo request: its type at 8, sequence at 14 and stamp at 16, with no quoted IP header
  // in between.
  return kvarza::testing::QuotingMessage(type, code, rest, sequence, stamp, 8, 20);
}

// The datagram as the raw socket delivers it: IPv4 header (options zero) and message.
TBytes Datagram(const TBytes& icmp, std::int32_t headerLength = 20, std::uint8_t ttl = 57) {
  // The buffer is headerLength plus the message; every byte not set below, the options included,
  // stays zero.
  TBytes datagram(headerLength + icmp.Length());
  // Version 4 in the high nibble and the header length in 32-bit words in the low one: 20 gives
  // 0x45, 24 gives 0x46, 60 gives 0x4F.
  datagram.SetAt(0, static_cast<std::uint8_t>(0x40 | headerLength / 4));
  // TTL at byte 8 and protocol 1 (ICMP) at byte 9; Matched() expects the default 57 back as
  // ReplyTtl.
  datagram.SetAt(8, ttl);
  datagram.SetAt(9, 1);
  // Source at byte 12 and destination at byte 16, whatever the header length.
  Put(datagram, 12, {198, 18, 0, 2});
  Put(datagram, 16, {198, 18, 0, 1});
  // The message starts right behind the header, so every ICMP offset the decoder reads moves with
  // headerLength.
  datagram.StoreBytes(headerLength, icmp.View());
  return datagram;
}

class DecodeReplyV4Test : public kvarza::testing::TDecoderTest {
 protected:
  DecodeReplyV4Test() : TDecoderTest(ivIPv4) {}

  // The record as before, with the kind a decoding sets even when it does not match.
  TReplyStatus EarlierWithKind(TReplyStatusKind kind) const {
    auto expected = FEarlier;
    expected.StatusKind = kind;
    return expected;
  }
  // A matching reply from the datagram of Datagram().
  TReplyStatus Matched(std::uint32_t count, std::uint8_t type, std::uint8_t code, TReplyStatusKind kind,
                       std::uint32_t roundTrip, std::optional<std::string> message) const {
    auto expected = FEarlier;
    expected.ByteCount = count;
    expected.SourceAddress = "198.18.0.2";
    expected.TargetAddress = "198.18.0.1";
    expected.IcmpType = type;
    expected.IcmpCode = code;
    expected.SequenceNumber = Counter;
    expected.RoundTripMs = roundTrip;
    expected.ReplyTtl = 57;
    expected.StatusKind = kind;
    if (message) expected.StatusMessage = *message;
    return expected;
  }
};

TEST_F(DecodeReplyV4Test, EchoReplyCarryingTheCounterFillsTheRecord) {
  // A 16-byte echo behind a 20-byte header makes 36 bytes; stamp 985 against the clock of 1000
  // from Reset() gives 15 ms.
  const auto datagram = Datagram(EchoMessage(0, 0x7777, Counter, 985));
  EXPECT_TRUE(Decode(datagram));
  EXPECT_EQ(StatusFields(Status), StatusFields(Matched(36, 0, 0, rkEcho, 15, "Echo")));
  // The echoed data runs from behind the header to the end of the buffer.
  const auto& buffer = Client.ReplyBytes();
  // The echo data runs from offset 28 (20 + 8) to the end of the buffer, not of the datagram, so
  // it takes in the stamp, "abcd" and the zeros behind.
  EXPECT_EQ(Client.EchoData(), buffer.ToText(28));
  // PacketSize 64 plus 20 makes an 84-byte buffer, and 84 - 28 leaves 56 bytes.
  EXPECT_EQ(Client.EchoData().size(), static_cast<std::size_t>(PacketSize + 20 - 28));
  // 985 is 0x3D9, stored little-endian as D9 03 00 00, followed by the payload.
  EXPECT_EQ(Client.EchoData().substr(0, 8), std::string("\xD9\x03\x00\x00" "abcd", 8));
}

struct TMatchCase {
  const char* Name;
  std::uint8_t Type;
  std::uint16_t Identifier;
  std::uint16_t Sequence;
  bool Matches;
};

TEST_F(DecodeReplyV4Test, OnlyTheSequenceNumberDecidesAMatch) {
  // Identifier and sequence are stored little-endian at 4 and 6. The rows show that type 8 matches
  // like type 0, that the identifier is ignored, and that 0xA10D, the counter with its bytes
  // swapped, does not match.
  const std::vector<TMatchCase> cases = {
      {"echo reply", 0, 0x7777, Counter, true},
      {"our own request seen on the socket", 8, 0x7777, Counter, true},
      {"identifier is not compared", 0, Counter, Counter, true},
      {"next number", 0, 0x7777, Counter + 1, false},
      {"counter in network order", 8, 0x7777, 0xA10D, false},
      {"identifier equal to the counter", 0, Counter, 0, false},
  };
  for (std::uint32_t row = 0; row < cases.size(); ++row) {
    const auto& c = cases[row];
    SCOPED_TRACE(c.Name);
    Reset();
    // A stamp of its own per row, so the echo data of an earlier row cannot pass.
    const auto datagram = Datagram(EchoMessage(c.Type, c.Identifier, c.Sequence, 990 - row));
    EXPECT_EQ(Decode(datagram), c.Matches);
    if (c.Matches) {
      // Stamp 990 - row against clock 1000 gives a round trip of 10 + row.
      EXPECT_EQ(StatusFields(Status), StatusFields(Matched(36, c.Type, 0, rkEcho, 10 + row, "Echo")));
    } else {
      // Only the kind and the echo data change for someone else's echo.
      EXPECT_EQ(StatusFields(Status), StatusFields(EarlierWithKind(rkEcho)));
    }
    // Checked for matching and non-matching rows alike: the echo data must follow this row's
    // datagram either way.
    EXPECT_EQ(Client.EchoData(), Client.ReplyBytes().ToText(28));
  }
}

struct TKindCase {
  std::uint8_t Type;
  std::uint8_t Code;
  TReplyStatusKind Kind;
  std::optional<std::string> Message;  // nothing: the earlier text stays
};

TEST_F(DecodeReplyV4Test, KindAndMessageOfMatchingMessages) {
  const std::vector<TKindCase> cases = {
      {0, 0, rkEcho, "Echo"},
      {8, 3, rkEcho, "Echo"},
      {3, 1, rkUnreachable, "host unreachable;"},
      {3, 3, rkUnreachable, std::nullopt},
      {3, 13, rkUnreachable, "Communication Administratively Prohibited"},
      {3, 16, rkUnreachable, std::nullopt},
      {5, 0, rkRedirect, "Redirect datagrams for the Network."},
      {5, 9, rkRedirect, std::nullopt},
      {11, 0, rkTtlExpired, "time to live exceeded in transit"},
      {11, 1, rkTtlExpired, "fragment reassembly time exceeded."},
      {11, 2, rkTtlExpired, std::nullopt},
      // The code is shown, not the pointer in byte 4.
      {12, 0, rkParamProblem, "Parameter Problem (offset 0)"},
      {12, 2, rkParamProblem, "Parameter Problem (offset 2)"},
      {13, 0, rkTimestamp, "Timestamp"},
      {14, 0, rkTimestamp, "Timestamp"},
      {15, 0, rkInfoRequest, "Timestamp"},
      {16, 0, rkInfoRequest, "Timestamp"},
      {17, 0, rkMaskRequest, "Address Mask Request"},
      {18, 0, rkMaskRequest, "Address Mask Request"},
      {30, 1, rkTraceroute, "No route for Outbound Packet; packet discarded"},
      {30, 2, rkTraceroute, std::nullopt},
      {31, 7, rkConversionFailed, "Transport protocol > 255"},
      {31, 12, rkConversionFailed, std::nullopt},
      {32, 0, rkMobileRedirect, "Mobile Host Redirect"},
      {33, 0, rkWhereAreYou, "IPv6 Where-Are-You"},
      {34, 0, rkIAmHere, "IPv6 I-Am-Here"},
      {35, 0, rkMobileRegistration, "IPv6 I-Am-Here"},
      {36, 0, rkMobileRegistration, "IPv6 I-Am-Here"},
      {40, 1, rkSecurityFailed, "Authentication Failed"},
      {40, 6, rkSecurityFailed, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Code));
    Reset();
    // Types 0 and 8 use the echo layout; every other type quotes the request, here with 20 in byte
    // 4.
    const bool echo = c.Type == 0 || c.Type == 8;
    auto icmp = echo ? EchoMessage(c.Type, 0x7777, Counter, 990) : QuotingMessage(c.Type, c.Code, {20, 0, 0, 0}, Counter, 990);
    // EchoMessage sets no code, so the code is written here for every row.
    icmp.SetAt(1, c.Code);
    const auto datagram = Datagram(icmp);
    EXPECT_TRUE(Decode(datagram));
    // Echo datagrams are 36 bytes and quoting ones 40; stamp 990 gives a round trip of 10.
    auto expected = Matched(static_cast<std::uint32_t>(datagram.Length()), c.Type, c.Code, c.Kind, 10, c.Message);
    // A redirect reports bytes 4 to 7 of its message as the gateway, here 20, 0, 0, 0.
    if (c.Kind == rkRedirect) expected.RedirectAddress = "20.0.0.0";
    EXPECT_EQ(StatusFields(Status), StatusFields(expected));
  }
}

TEST_F(DecodeReplyV4Test, TypesOutsideTheKindTableAreRefusedEvenWhenTheyMatch) {
  // The types the kind table names; the loop tries the other 236 byte values.
  const std::set<int> classified = {0, 3, 5, 8, 11, 12, 13, 14, 15, 16, 17, 18, 30, 31, 32, 33, 34, 35, 36, 40};
  for (int type = 0; type <= 255; ++type) {
    if (classified.contains(type)) continue;
    SCOPED_TRACE(type);
    Reset();
    // The counter stands at both sequence positions.
    auto icmp = QuotingMessage(static_cast<std::uint8_t>(type), 0, {0, 0, 0, 0}, Counter, 990);
    icmp.StoreLE16(6, Counter);
    try {
      Decode(Datagram(icmp));
      ADD_FAILURE() << "no exception";
    } catch (const EIcmpException& e) {
      EXPECT_STREQ(e.what(), "Non-echo type response received");
    }
    // A refused type leaves even StatusKind at its mark, unlike a known type that does not match.
    EXPECT_EQ(StatusFields(Status), StatusFields(FEarlier));
  }
}

TEST_F(DecodeReplyV4Test, RedirectNamesItsGatewayOnlyWhenItMatches) {
  // Gateway bytes C0 A8 01 01 taken in order give 192.168.1.1.
  EXPECT_TRUE(Decode(Datagram(QuotingMessage(5, 1, {0xC0, 0xA8, 0x01, 0x01}, Counter, 990))));
  EXPECT_EQ(Status.StatusKind, rkRedirect);
  EXPECT_EQ(Status.RedirectAddress, "192.168.1.1");
  EXPECT_EQ(Status.StatusMessage, "Redirect datagrams for the Host.");

  Reset();
  EXPECT_TRUE(Decode(Datagram(QuotingMessage(5, 4, {10, 0, 0, 254}, Counter, 990))));
  EXPECT_EQ(Status.RedirectAddress, "10.0.0.254");
  // Code 4 has no text, so the marked message stays while the gateway is still written.
  EXPECT_EQ(Status.StatusMessage, FEarlier.StatusMessage);

  Reset();
  EXPECT_FALSE(Decode(Datagram(QuotingMessage(5, 1, {0xC0, 0xA8, 0x01, 0x01}, Counter + 1, 990))));
  // With the next sequence number only the kind is set; a non-matching redirect yields no gateway.
  EXPECT_EQ(StatusFields(Status), StatusFields(EarlierWithKind(rkRedirect)));
}

TEST_F(DecodeReplyV4Test, ElapsedTimeFromTheStampWrapsWithTheTickCount) {
  for (const auto& c : kvarza::testing::ElapsedCases) {
    for (const bool echo : {true, false}) {
      SCOPED_TRACE(std::to_string(c.Stamp) + (echo ? " echo" : " error"));
      Reset();
      Client.Now = c.Now;
      // Each kind's other stamp position holds a decoy.
      auto icmp = echo ? EchoMessage(0, 0, Counter, c.Stamp, 8) : QuotingMessage(11, 0, {}, Counter, c.Stamp);
      // Now - 5 as the decoy: reading the wrong position would give 5. For stamp 0xFFFFFFF0 at
      // 0x10 the count wrapped, and the expected 31 is one less than the modular difference of 32.
      icmp.StoreLE32(echo ? 16 : 8, c.Now - 5);
      EXPECT_TRUE(Decode(Datagram(icmp)));
      EXPECT_EQ(Status.RoundTripMs, c.Elapsed);
    }
  }
}

struct TShortCase {
  const char* Name;
  std::int32_t HeaderLength;
  bool Echo;
  std::uint32_t Count;
  enum { NotEnough, NoMatch, Match } Outcome;
};

TEST_F(DecodeReplyV4Test, DatagramShorterThanWhatIsReadNeverMatches) {
  // With a 20-byte header an echo needs 28 bytes to be decoded at all and 32 for its stamp; an
  // error needs 40 for the quoted stamp at 36 to 39. A 24-byte header moves each bound up by four.
  const std::vector<TShortCase> cases = {
      {"echo without a whole ICMP header", 20, true, 27, TShortCase::NotEnough},
      {"echo header only", 20, true, 28, TShortCase::NoMatch},
      {"echo one stamp byte short", 20, true, 31, TShortCase::NoMatch},
      {"echo with its stamp", 20, true, 32, TShortCase::Match},
      {"error with its quoted sequence only", 20, false, 36, TShortCase::NoMatch},
      {"error one stamp byte short", 20, false, 39, TShortCase::NoMatch},
      {"error with its quoted stamp", 20, false, 40, TShortCase::Match},
      {"24-byte header, short ICMP header", 24, true, 31, TShortCase::NotEnough},
      {"24-byte header, echo one byte short", 24, true, 35, TShortCase::NoMatch},
      {"24-byte header, whole echo", 24, true, 36, TShortCase::Match},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    // The whole matching datagram lies in the buffer, as an earlier receive might leave it.
    const auto icmp = c.Echo ? EchoMessage(0, 0, Counter, 990) : QuotingMessage(3, 1, {}, Counter, 990);
    // The whole datagram stays in the buffer, so only the count passed to Decode limits what may
    // be read.
    Receive(Datagram(icmp, c.HeaderLength));
    const auto kind = c.Echo ? rkEcho : rkUnreachable;
    switch (c.Outcome) {
      case TShortCase::NotEnough:
        try {
          // Below header plus 8 bytes the decoder throws and writes nothing.
          Decode(c.Count);
          ADD_FAILURE() << "no exception";
        } catch (const EIcmpException& e) {
          EXPECT_STREQ(e.what(), "Not enough bytes received");
        }
        EXPECT_EQ(StatusFields(Status), StatusFields(FEarlier));
        break;
      case TShortCase::NoMatch:
        // Enough for the header, so the kind is set, but a stamp cut short never counts as a
        // match.
        EXPECT_FALSE(Decode(c.Count));
        EXPECT_EQ(StatusFields(Status), StatusFields(EarlierWithKind(kind)));
        break;
      case TShortCase::Match:
        EXPECT_TRUE(Decode(c.Count));
        // ByteCount reports the count passed in, not the datagram's full length.
        EXPECT_EQ(Status.ByteCount, c.Count);
        EXPECT_EQ(Status.StatusKind, kind);
        break;
    }
  }
}

TEST_F(DecodeReplyV4Test, LongerHeaderMovesEveryIcmpPositionButNotTheAddresses) {
  // 24 bytes is the shortest header with options, and 60 the longest the 4-bit length field allows
  // (15 words).
  for (const std::int32_t headerLength : {24, 60}) {
    for (const bool echo : {true, false}) {
      SCOPED_TRACE(std::to_string(headerLength) + (echo ? " echo" : " error"));
      Reset();
      auto icmp = echo ? EchoMessage(0, 0, Counter, 985) : QuotingMessage(11, 1, {}, Counter, 985);
      const auto datagram = Datagram(icmp, headerLength);
      EXPECT_TRUE(Decode(datagram));
      EXPECT_EQ(StatusFields(Status), StatusFields(Matched(static_cast<std::uint32_t>(datagram.Length()), echo ? 0 : 11,
                                               echo ? 0 : 1, echo ? rkEcho : rkTtlExpired, 15,
                                               echo ? "Echo" : "fragment reassembly time exceeded.")));
      if (echo) {
        // Echo data now starts at headerLength + 8.
        EXPECT_EQ(Client.EchoData(), Client.ReplyBytes().ToText(headerLength + 8));
      }
    }
  }
}

TEST_F(DecodeReplyV4Test, EchoDataOfAReplyToOurOwnRequest) {
  Client.SetPacketSize(32);
  // 32 + 20 = 52 bytes, so the echo data runs to byte 52.
  Client.MutableReplyBytes().SetLength(32 + 20);
  // The request as the client builds it: 32 bytes, payload "hi" behind the stamp.
  auto icmp = EchoMessage(0, 0x1111, Counter, 0x44332211, 0);
  // Growing to 32 bytes leaves 20 zero bytes behind the stamp for the payload.
  icmp.SetLength(32);
  Put(icmp, 12, {'h', 'i'});
  EXPECT_TRUE(Decode(Datagram(icmp)));
  // 52 - 28 = 24 bytes of echo data: 4 of stamp, 2 of payload and 18 zeros.
  EXPECT_EQ(Client.EchoData(), std::string("\x11\x22\x33\x44hi", 6) + std::string(18, '\0'));
}

TEST_F(DecodeReplyV4Test, HeaderRecordPastTheEndOfASmallBufferIsARangeError) {
  // PacketSize 8 leaves 28 bytes: enough for the length test, not for the 12-byte record.
  Client.MutableReplyBytes().SetLength(8 + 20);
  auto datagram = Datagram(EchoMessage(0, 0, Counter, 990));
  // Cut to the buffer's 28 bytes, which is exactly 20 + 8.
  datagram.SetLength(28);
  EXPECT_THROW(Decode(datagram), ERangeError);
  EXPECT_EQ(StatusFields(Status), StatusFields(FEarlier));
}

}  // namespace
}  // namespace kvarza
