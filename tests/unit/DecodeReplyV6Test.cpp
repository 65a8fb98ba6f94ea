/*
 * Runs the same kind of table tests against the IPv6 reply decoder, whose buffer starts directly
 * with the ICMP message. Addresses and hop limit come from the receive's packet info, which the
 * fixture's Reset() override plants after the base reset. Classified() builds the record that a
 * header alone produces, and Matched() adds what a matching reply fills in. Messages below type
 * 128 are built by ErrorMessage() with the quoted request, the others by InfoMessage(). The tests
 * check classification without a match, the text chosen per type and code, where each kind finds
 * its sequence and stamp, the wrapping round trip and short byte counts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "DecoderTesting.h"
#include "icmp/IcmpClient.h"
#include "raw/SocketStack.h"
#include "rtl/Bytes.h"
#include "StatusMarks.h"

namespace kvarza {
namespace {

using kvarza::testing::Counter;
using kvarza::testing::MarkedStatus;
using kvarza::testing::PacketSize;
using kvarza::testing::StatusFields;

// A message of type 128 and above: header, identifier and sequence, stamp at 8, "abcd".
TBytes InfoMessage(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence, std::uint32_t stamp) {
  // With the default four payload bytes this is 16 bytes: identifier at 4, sequence at 6, stamp at
  // 8.
  return kvarza::testing::EchoMessage(type, identifier, sequence, stamp);
}

// An error message: its own header with bytes 4 to 7 (MTU, pointer), then our request as
// it quotes it; 24 bytes.
TBytes ErrorMessage(std::uint8_t type, std::uint8_t code, std::array<std::uint8_t, 4> rest,
                    std::uint16_t sequence, std::uint32_t stamp) {
  // Request type 128 and length 24: the quoted request fills bytes 8 to 19, and 20 to 23 stay
  // zero.
  return kvarza::testing::QuotingMessage(type, code, rest, sequence, stamp, 128, 24);
}

class DecodeReplyV6Test : public kvarza::testing::TDecoderTest {
 protected:
  DecodeReplyV6Test() : TDecoderTest(ivIPv6) {}

  // The receive's addresses and hop limit, as the control messages left them.
  void Reset() override {
    TDecoderTest::Reset();
    // No addresses are read from the buffer, so Matched() expects these three values back.
    auto& info = Client.MutableLastPacketInfo();
    info.FromAddress = "FD7E:0:0:0:0:0:0:2";
    info.ToAddress = "FD7E:0:0:0:0:0:0:1";
    info.HopLimit = 61;
  }

  // Type, code and kind are set for every datagram that holds a header.
  TReplyStatus Classified(std::uint8_t type, std::uint8_t code, TReplyStatusKind kind) const {
    // For datagrams that hold a header but do not match: every other field keeps its mark.
    auto expected = FEarlier;
    expected.IcmpType = type;
    expected.IcmpCode = code;
    expected.StatusKind = kind;
    return expected;
  }
  TReplyStatus Matched(std::uint32_t count, std::uint8_t type, std::uint8_t code, TReplyStatusKind kind,
                       std::uint32_t roundTrip, std::optional<std::string> message) const {
    auto expected = Classified(type, code, kind);
    expected.ByteCount = count;
    expected.SequenceNumber = Counter;
    expected.RoundTripMs = roundTrip;
    // The hop limit of 61 set in Reset().
    expected.ReplyTtl = 61;
    expected.SourceAddress = "FD7E:0:0:0:0:0:0:2";
    expected.TargetAddress = "FD7E:0:0:0:0:0:0:1";
    if (message) expected.StatusMessage = *message;
    return expected;
  }
};

TEST_F(DecodeReplyV6Test, EchoCarryingTheCounterTakesAddressesAndHopLimitFromTheReceive) {
  // Both the reply type 129 and the request type 128 are taken as echo.
  for (const std::uint8_t type : {std::uint8_t{129}, std::uint8_t{128}}) {
    SCOPED_TRACE(type);
    Reset();
    // 16 bytes, stamp 985 at clock 1000: round trip 15.
    EXPECT_TRUE(Decode(InfoMessage(type, 0x7777, Counter, 985)));
    // No redirect address and no echo data on IPv6.
    EXPECT_EQ(StatusFields(Status), StatusFields(Matched(16, type, 0, rkEcho, 15, "Echo")));
    EXPECT_EQ(Client.EchoData(), "");
  }
}

struct TKindCase {
  std::uint8_t Type;
  TReplyStatusKind Kind;
};

TEST_F(DecodeReplyV6Test, EveryDatagramIsClassifiedEvenWithoutAMatch) {
  // Every row carries sequence Counter + 1 so that none matches; type, code 5 and kind must still
  // be written.
  const std::vector<TKindCase> cases = {
      {0, rkError},        {1, rkUnreachable},  {2, rkTooBig},  {3, rkTtlExpired}, {4, rkParamProblem},
      {5, rkError},        {127, rkError},      {128, rkEcho},  {129, rkEcho},
      // Multicast listener messages leave the kind as the client set it.
      {130, rkError},      {131, rkError},      {132, rkError},
      // Neighbour discovery.
      {133, rkError},      {134, rkError},      {135, rkError}, {136, rkError},    {137, rkError},
      {255, rkError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(unsigned{c.Type});
    Reset();
    auto icmp = c.Type < 128 ? ErrorMessage(c.Type, 5, {0, 0, 5, 0}, Counter + 1, 990)
                             : InfoMessage(c.Type, Counter, Counter + 1, 990);
    // InfoMessage writes no code, so byte 1 is set for both layouts.
    icmp.SetAt(1, 5);
    EXPECT_FALSE(Decode(icmp));
    EXPECT_EQ(StatusFields(Status), StatusFields(Classified(c.Type, 5, c.Kind)));
  }
}

struct TMessageCase {
  std::uint8_t Type;
  std::uint8_t Code;
  std::array<std::uint8_t, 4> Rest;  // bytes 4 to 7 of the message
  TReplyStatusKind Kind;
  std::optional<std::string> Message;  // nothing: the earlier text stays
};

TEST_F(DecodeReplyV6Test, KindAndMessageOfMatchingMessages) {
  // Bytes 4 to 7 are read big-endian: 00 00 05 00 is 1280 and 00 00 01 00 is 256; FF FF FF FF is
  // shown as -1.
  const std::vector<TMessageCase> cases = {
      {1, 0, {}, rkUnreachable, "no route to destination"},
      {1, 2, {}, rkUnreachable, std::nullopt},
      {1, 3, {}, rkUnreachable, "host unreachable;"},
      {1, 6, {}, rkUnreachable, "reject route to destination"},
      {2, 0, {0x00, 0x00, 0x05, 0x00}, rkTooBig, "Packet Too Big (MTU = 1280)"},
      {3, 0, {}, rkTtlExpired, "hop limit exceeded in transit"},
      {3, 2, {}, rkTtlExpired, std::nullopt},
      {4, 0, {0x00, 0x00, 0x00, 0x06}, rkParamProblem, "erroneous header field encountered (offset 6)"},
      {4, 1, {0x00, 0x00, 0x00, 0x28}, rkParamProblem, "unrecognized Next Header type encountered (offset 40)"},
      {4, 2, {0x00, 0x00, 0x01, 0x00}, rkParamProblem, "unrecognized IPv6 option encountered (offset 256)"},
      {4, 0, {0xFF, 0xFF, 0xFF, 0xFF}, rkParamProblem, "erroneous header field encountered (offset -1)"},
      {4, 3, {}, rkParamProblem, std::nullopt},
      {0, 0, {}, rkError, std::nullopt},
      {127, 0, {}, rkError, std::nullopt},
      {128, 0, {}, rkEcho, "Echo"},
      {131, 0, {}, rkError, std::nullopt},
      {135, 0, {}, rkError, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Code));
    Reset();
    const auto icmp = c.Type < 128 ? ErrorMessage(c.Type, c.Code, c.Rest, Counter, 990)
                                   : InfoMessage(c.Type, 0x7777, Counter, 990);
    // Counts are 24 for errors and 16 for the rest; stamp 990 gives 10.
    EXPECT_TRUE(Decode(icmp));
    EXPECT_EQ(StatusFields(Status),
              StatusFields(Matched(static_cast<std::uint32_t>(icmp.Length()), c.Type, c.Code, c.Kind, 10, c.Message)));
  }
}

struct TMatchCase {
  const char* Name;
  TBytes Message;
  bool Matches;
  std::uint32_t RoundTrip;
};

TEST_F(DecodeReplyV6Test, ErrorMessagesMatchByTheQuotedHeaderAndItsStamp) {
  // Stamps 990 at the position each kind reads, decoys of 900 at the other one.
  auto quotedMatch = ErrorMessage(1, 3, {}, Counter, 990);
  // A round trip of 10 shows the quoted stamp at 16 was read; the decoy at 8 would give 100.
  quotedMatch.StoreLE32(8, 900);
  auto ownWordOnly = ErrorMessage(1, 3, {0, 0, 0, 0}, Counter + 1, 990);
  // The counter lies only in the error's own header at 6; the quoted sequence at 14 is Counter +
  // 1.
  ownWordOnly.StoreLE16(6, Counter);
  auto echoMatch = InfoMessage(129, 0x7777, Counter, 990);
  // Grown to 24 bytes so that 14 and 16 can hold a wrong sequence and a decoy stamp, neither of
  // which an echo may read.
  echoMatch.SetLength(24);
  echoMatch.StoreLE16(14, Counter + 1);
  echoMatch.StoreLE32(16, 900);
  auto identifierOnly = InfoMessage(129, Counter, Counter + 1, 990);
  // The counter lies at 4 and at 14 but not at 6: neither the identifier nor the quoted position
  // counts for an echo type.
  identifierOnly.StoreLE16(14, Counter);

  const std::vector<TMatchCase> cases = {
      {"error quoting the counter at 14", quotedMatch, true, 10},
      {"error with the counter only in its own header", ownWordOnly, false, 0},
      {"echo with the counter at 6", echoMatch, true, 10},
      {"echo with the counter as identifier and at 14", identifierOnly, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    EXPECT_EQ(Decode(c.Message), c.Matches);
    if (c.Matches) {
      EXPECT_EQ(Status.RoundTripMs, c.RoundTrip);
    } else {
      // A miss leaves ByteCount at its mark.
      EXPECT_EQ(Status.ByteCount, FEarlier.ByteCount);
    }
  }
}

TEST_F(DecodeReplyV6Test, ElapsedTimeFromTheStampWrapsWithTheTickCount) {
  for (const auto& c : kvarza::testing::ElapsedCases) {
    for (const bool error : {false, true}) {
      SCOPED_TRACE(std::to_string(c.Stamp) + (error ? " error" : " echo"));
      Reset();
      Client.Now = c.Now;
      // Errors read the stamp at 16, echoes at 8.
      EXPECT_TRUE(Decode(error ? ErrorMessage(3, 0, {}, Counter, c.Stamp) : InfoMessage(129, 0, Counter, c.Stamp)));
      EXPECT_EQ(Status.RoundTripMs, c.Elapsed);
    }
  }
}

struct TShortCase {
  const char* Name;
  bool Error;
  std::uint32_t Count;
  enum { Untouched, NoMatch, Match } Outcome;
};

TEST_F(DecodeReplyV6Test, DatagramShorterThanWhatIsReadNeverMatches) {
  const std::vector<TShortCase> cases = {
      {"one byte", false, 1, TShortCase::Untouched},
      {"echo without a whole header", false, 7, TShortCase::Untouched},
      {"echo header only", false, 8, TShortCase::NoMatch},
      {"echo one stamp byte short", false, 11, TShortCase::NoMatch},
      {"echo with its stamp", false, 12, TShortCase::Match},
      {"error without a whole header", true, 7, TShortCase::Untouched},
      {"error with the quoted sequence only", true, 16, TShortCase::NoMatch},
      {"error one stamp byte short", true, 19, TShortCase::NoMatch},
      {"error with its quoted stamp", true, 20, TShortCase::Match},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    // The whole matching message lies in the buffer, as an earlier receive might leave it.
    Receive(c.Error ? ErrorMessage(2, 0, {0, 0, 5, 0}, Counter, 990) : InfoMessage(129, 0, Counter, 990));
    const auto type = c.Error ? std::uint8_t{2} : std::uint8_t{129};
    const auto kind = c.Error ? rkTooBig : rkEcho;
    switch (c.Outcome) {
      case TShortCase::Untouched:
        // Below 8 bytes the IPv6 decoder returns false without writing anything, where the IPv4
        // one throws.
        EXPECT_FALSE(Decode(c.Count));
        EXPECT_EQ(StatusFields(Status), StatusFields(FEarlier));
        break;
      case TShortCase::NoMatch:
        EXPECT_FALSE(Decode(c.Count));
        // Enough for the header: type 2, code 0 and rkTooBig are set without a match.
        EXPECT_EQ(StatusFields(Status), StatusFields(Classified(type, 0, kind)));
        break;
      case TShortCase::Match:
        EXPECT_TRUE(Decode(c.Count));
        EXPECT_EQ(Status.ByteCount, c.Count);
        EXPECT_EQ(Status.StatusKind, kind);
        break;
    }
  }
}

}  // namespace
}  // namespace kvarza
