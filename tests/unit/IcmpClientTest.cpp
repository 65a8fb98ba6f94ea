// The echo client's logic against the scripted socket layer: request layout, the wait,
// the time-out record, the counter and the socket's life.
#include <gtest/gtest.h>

#include "ScriptedSocketApi.h"
#include "icmp/IcmpMessages.h"
#include "raw/Checksum.h"
#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"

namespace kvarza::testing {
namespace {

class IcmpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Client.SetHost("198.18.0.2");
    Client.SetPacketSize(32);
    // Records every reported status in order and checks that the client itself is the sender.
    Client.SetOnReply([this](TComponent& sender, const TReplyStatus& status) {
      EXPECT_EQ(&sender, &Client);
      Replies.push_back(status);
    });
  }

  // A peer that answers every request after `delay` ticks.
  void AnswerAfter(std::uint32_t delay, std::uint8_t ttl = 64) {
    // Installed as the send hook: each request sent schedules an IPv4 echo reply of type 0, built
    // from that request, delay ticks later, from the host back to our address.
    Net.Api.OnSend = [this, delay, ttl](const TSentDatagram& sent) {
      Net.Api.Deliver(delay, IPv4Datagram("198.18.0.2", "198.18.0.1", ttl, EchoReplyTo(sent.Bytes, 0)));
    };
  }

  // Unrelated echo replies every `period` ticks from now until `until`.
  void Noise(std::uint32_t period, std::uint32_t until) {
    for (std::uint32_t t = period; t <= until; t += period)
      Net.Api.Deliver(t, IPv4Datagram("198.18.0.9", "198.18.0.1", 64, EchoMessage(0, 1, 0)));
  }

  // Call only after a ping, since back() on an empty list is undefined.
  const TByteVector& LastRequest() const { return Net.Api.Sent.back().Bytes; }

  TScriptedNetwork Net;
  // Net is declared first so that its clock exists when the client is built from it; members are
  // initialized in declaration order.
  TTestIcmpClient Client{Net.Clock};
  std::vector<TReplyStatus> Replies;
};

TEST_F(IcmpClientTest, StartsWithItsPublishedDefaults) {
  TTestIcmpClient fresh(Net.Clock);
  EXPECT_EQ(fresh.PacketSize(), 1024);
  EXPECT_EQ(fresh.ReceiveTimeout(), 5000);
  EXPECT_EQ(fresh.Protocol(), 1);
  EXPECT_EQ(fresh.ProtocolIPv6(), 58);
  EXPECT_EQ(fresh.Port(), 0);
  EXPECT_EQ(fresh.IPVersion(), ivIPv4);
  // 3489 is 0x0DA1, the same value as the decoder tests' Counter.
  EXPECT_EQ(fresh.SequenceCounter(), 3489);
  EXPECT_EQ(fresh.Ttl(), 128);
  const auto& s = fresh.CurrentStatus();
  // Checks all six numeric fields at once through their sum.
  EXPECT_EQ(s.ByteCount + s.IcmpType + s.IcmpCode + s.SequenceNumber + s.RoundTripMs + s.ReplyTtl, 0u);
  EXPECT_EQ(s.StatusKind, rkEcho);
  EXPECT_TRUE(s.SourceAddress.empty() && s.StatusMessage.empty() && s.RedirectAddress.empty());
}

TEST_F(IcmpClientTest, BuildsTheIPv4RequestAndReportsTheReply) {
  AnswerAfter(15, 57);
  // An empty payload and sequence 0, which takes the client's counter.
  Client.PingHost("", 0);

  ASSERT_EQ(Net.Api.Sent.size(), 1u);
  const auto& sent = Net.Api.Sent[0];
  EXPECT_EQ(sent.Address, (TByteVector{198, 18, 0, 2}));
  EXPECT_EQ(sent.Port, 0);
  const auto& r = sent.Bytes;
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ(r[0], 8);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(TByteVector(r.begin() + 4, r.begin() + 8), (TByteVector{0x70, 0x11, 0xA1, 0x0D}));  // 4464, 3489
  EXPECT_EQ(r[8] | r[9] << 8 | r[10] << 16 | r[11] << 24, 1000);  // the stamp: the clock at build time
  // With no payload, the 20 bytes behind the 12 of header, identifier, sequence and stamp are
  // zero.
  EXPECT_EQ(TByteVector(r.begin() + 12, r.end()), TByteVector(20, 0));
  // The Internet checksum of a message that holds its own correct checksum is zero.
  EXPECT_EQ(InternetChecksum(r), 0) << "the stored checksum covers the whole request";
  // The reply buffer is 32 + 20 = 52 bytes.
  EXPECT_EQ(Client.ReplyBytes().Length(), 52);

  ASSERT_EQ(Replies.size(), 1u);
  const auto& s = Replies[0];
  EXPECT_EQ(s.StatusKind, rkEcho);
  EXPECT_EQ(s.StatusMessage, "Echo");
  EXPECT_EQ(s.SourceAddress, "198.18.0.2");
  EXPECT_EQ(s.TargetAddress, "198.18.0.1");
  EXPECT_EQ(s.RoundTripMs, 15u);
  EXPECT_EQ(s.ReplyTtl, 57);
  // A 20-byte IPv4 header plus the 32-byte echo.
  EXPECT_EQ(s.ByteCount, 52u);
  EXPECT_EQ(s.SequenceNumber, 3489);
  // The counter moves on by one once it is used.
  EXPECT_EQ(Client.SequenceCounter(), 3490);
}

TEST_F(IcmpClientTest, BuildsTheIPv6RequestThroughItsHeaderRecord) {
  Client.SetIPVersion(ivIPv6);
  Client.SetPacketSize(1024);
  Client.SetHost("fd7e:5a1f:1::2");
  Net.Api.OnSend = [this](const TSentDatagram& sent) {
    // A type 129 reply 3 ticks later; its source, the destination from packet info and the hop
    // limit take the place of an IPv4 header.
    auto& d = Net.Api.Deliver(3, EchoReplyTo(sent.Bytes, 129));
    d.From = "FD7E:5A1F:1:0:0:0:0:2";
    d.PacketInfo = {{"FD7E:5A1F:1:0:0:0:0:1", 7}};
    d.HopLimit = 61;
  };
  Client.PingHost("", 0);

  const auto& r = LastRequest();
  ASSERT_EQ(r.size(), 1024u);
  // 1024 + 80 = 1104.
  EXPECT_EQ(Client.ReplyBytes().Length(), 1104);
  EXPECT_EQ(TByteVector(r.begin(), r.begin() + 2), (TByteVector{128, 0}));
  EXPECT_EQ(TByteVector(r.begin() + 4, r.begin() + 8), (TByteVector{0x70, 0x11, 0xA1, 0x0D}));
  // The checksum covers the pseudo-header of the route's source and the destination.
  TByteVector pseudo(Net.Api.RouteSource.begin(), Net.Api.RouteSource.end());
  pseudo.insert(pseudo.end(), Net.Api.Sent[0].Address.begin(), Net.Api.Sent[0].Address.end());
  // Upper-layer length 1024 as 00 00 04 00, three zero bytes and next header 58, as the IPv6
  // pseudo-header lays them out.
  pseudo.insert(pseudo.end(), {0, 0, 4, 0, 0, 0, 0, 58});
  pseudo.insert(pseudo.end(), r.begin(), r.end());
  EXPECT_EQ(InternetChecksum(pseudo), 0);

  ASSERT_EQ(Replies.size(), 1u);
  EXPECT_EQ(Replies[0].StatusKind, rkEcho);
  EXPECT_EQ(Replies[0].IcmpType, 129);
  EXPECT_EQ(Replies[0].SourceAddress, "FD7E:5A1F:1:0:0:0:0:2");
  EXPECT_EQ(Replies[0].TargetAddress, "FD7E:5A1F:1:0:0:0:0:1");
  EXPECT_EQ(Replies[0].ReplyTtl, 61);
  EXPECT_EQ(Replies[0].RoundTripMs, 3u);
}

TEST_F(IcmpClientTest, SequenceNumbersRunOnOrStartWhereTheCallerSays) {
  AnswerAfter(1);
  const struct {
    std::uint16_t Given;
    std::uint16_t Carried;
  } pings[] = {{0, 3489}, {0, 3490}, {0, 3491}, {7, 7}, {0, 8}};
  for (const auto& p : pings) {
    Client.PingHost("", p.Given);
    // Bytes 6 and 7 read little-endian.
    EXPECT_EQ(LastRequest()[6] | LastRequest()[7] << 8, p.Carried);
    EXPECT_EQ(Replies.back().SequenceNumber, p.Carried);
  }
  EXPECT_EQ(Client.SequenceCounter(), 9);
}

TEST_F(IcmpClientTest, CounterWrapsFrom65535ToZeroWithoutFailing) {
  AnswerAfter(1);
  Client.PingHost("", 65535);
  EXPECT_EQ(Replies.back().SequenceNumber, 65535);
  // After 65535 the counter wraps to 0 instead of failing.
  EXPECT_EQ(Client.SequenceCounter(), 0);
  Client.PingHost("", 0);
  // A counter of 0 is carried as 0.
  EXPECT_EQ(Replies.back().SequenceNumber, 0);
  EXPECT_EQ(Replies.back().StatusKind, rkEcho);
  EXPECT_EQ(Client.SequenceCounter(), 1);
}

TEST_F(IcmpClientTest, RequestsThatCannotBeBuiltAreNotSent) {
  const struct {
    std::int32_t Size;
    std::string Payload;
    bool Fails;
  } cases[] = {{11, "", true}, {12, "", false}, {12, "x", true}, {13, "x", false}, {-1, "", true}, {0, "", true}};
  AnswerAfter(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    Client.SetPacketSize(c.Size);
    const auto counter = Client.SequenceCounter();
    const auto sent = Net.Api.Sent.size();
    const auto replies = Replies.size();
    if (c.Fails) {
      // A failed build sends nothing, reports nothing and leaves the counter where it was.
      EXPECT_THROW(Client.PingHost(c.Payload, 0), ERangeError);
      EXPECT_EQ(Net.Api.Sent.size(), sent);
      EXPECT_EQ(Replies.size(), replies);
      EXPECT_EQ(Client.SequenceCounter(), counter);
    } else {
      Client.PingHost(c.Payload, 0);
      EXPECT_EQ(LastRequest().size(), static_cast<std::size_t>(c.Size));
    }
  }
}

TEST_F(IcmpClientTest, ImpossibleBufferSizesOverflowWithoutAllocating) {
  // 2147483628 + 20 = 2^31, one past the largest int32, so the buffer length overflows before
  // anything is allocated.
  Client.SetPacketSize(2147483628);
  EXPECT_THROW(Client.PingHost("", 0), EIntOverflow);
  Client.SetIPVersion(ivIPv6);
  Client.SetHost("::1");
  // 2147483568 + 80 = 2^31 as well.
  Client.SetPacketSize(2147483568);
  EXPECT_THROW(Client.PingHost("", 0), EIntOverflow);
  EXPECT_TRUE(Net.Api.Sent.empty());
}

TEST_F(IcmpClientTest, PayloadIsCopiedAndOlderBytesStayWhereTheLayoutKeepsThem) {
  AnswerAfter(1);
  Client.SetPacketSize(64);
  const std::string longer(48, 'a');
  // 48 'a' bytes fill offsets 12 to 59.
  Client.PingHost(longer, 0);
  Client.PingHost("bc", 0);
  const auto& r = LastRequest();
  EXPECT_EQ(r[12], 'b');
  EXPECT_EQ(r[13], 'c');
  for (std::size_t i = 14; i < 40; ++i) EXPECT_EQ(r[i], 0) << i;   // the first 40 bytes are cleared
  for (std::size_t i = 40; i < 60; ++i) EXPECT_EQ(r[i], 'a') << i;  // behind them the old payload stays

  Client.SetIPVersion(ivIPv6);
  Client.SetHost("::1");
  Net.Api.OnSend = [this](const TSentDatagram& sent) { Net.Api.Deliver(1, EchoReplyTo(sent.Bytes, 129)); };
  Client.PingHost(longer, 0);
  Client.PingHost("bc", 0);
  // IPv6 requests clear nothing, so bytes 14 to 59 still hold the first payload.
  for (std::size_t i = 14; i < 60; ++i) EXPECT_EQ(LastRequest()[i], 'a') << i;  // nothing is cleared
}

TEST_F(IcmpClientTest, TimeoutRecordCoversItsFieldsAndKeepsTheRest) {
  Client.SetReceiveTimeout(400);
  // A matching redirect leaves a code and a gateway behind; it quotes the request's first
  // 12 bytes so that it fits the buffer.
  Net.Api.OnSend = [this](const TSentDatagram& sent) {
    // The first 12 bytes of the request: header, identifier, sequence and stamp.
    const TByteVector head(sent.Bytes.begin(), sent.Bytes.begin() + 12);
    // 0xC0A80101 gives the gateway 192.168.1.1.
    Net.Api.Deliver(2, IPv4Datagram("198.18.0.2", "198.18.0.1", 64, ErrorQuoting(5, 1, 0xC0A80101, head)));
  };
  Client.PingHost("", 0);
  ASSERT_EQ(Replies.back().StatusKind, rkRedirect);
  ASSERT_EQ(Replies.back().RedirectAddress, "192.168.1.1");

  // With no answer, the ping waits its 400 ticks and reports a time-out.
  Net.Api.OnSend = nullptr;
  Client.PingHost("", 0);
  const auto& s = Replies.back();
  EXPECT_EQ(s.StatusKind, rkTimedOut);
  EXPECT_EQ(s.StatusMessage, "Timeout");
  EXPECT_EQ(s.ByteCount, 0u);
  EXPECT_EQ(s.SourceAddress, "0.0.0.0");
  EXPECT_EQ(s.TargetAddress, "0.0.0.0");
  EXPECT_EQ(s.IcmpType, 0);
  EXPECT_EQ(s.ReplyTtl, 0);
  // The second ping, so 3489 + 1.
  EXPECT_EQ(s.SequenceNumber, 3490);
  // The round trip reported is the time-out itself.
  EXPECT_EQ(s.RoundTripMs, 400u);
  EXPECT_EQ(s.IcmpCode, 1) << "a time-out leaves the code alone";
  EXPECT_EQ(s.RedirectAddress, "192.168.1.1");
  EXPECT_EQ(Client.SequenceCounter(), 3491);

  Client.SetIPVersion(ivIPv6);
  Client.SetHost("::1");
  Client.PingHost("", 0);
  // IPv6 time-outs report ::0 for both addresses.
  EXPECT_EQ(Replies.back().SourceAddress, "::0");
  EXPECT_EQ(Replies.back().TargetAddress, "::0");
}

TEST_F(IcmpClientTest, UnrelatedTrafficCannotStretchTheWait) {
  Client.SetReceiveTimeout(5000);
  // Datagrams every 100 ticks throughout and beyond the 5000-tick wait.
  Noise(100, 20000);
  Client.PingHost("", 0);
  EXPECT_EQ(Replies.back().StatusKind, rkTimedOut);
  EXPECT_EQ(Replies.back().RoundTripMs, 5000u);
  // Each receive waited only for what was left.
  EXPECT_LE(Net.Api.Waits.size(), 52u);
  EXPECT_EQ(Net.Api.Waits.front(), 5000);
  // After the first noise datagram at 100, the next wait is 5000 - 100.
  EXPECT_EQ(Net.Api.Waits[1], 4900);
}

TEST_F(IcmpClientTest, AReplyAfterUnrelatedDatagramsStillCounts) {
  // Noise at 40, 80 and so on to 200, around the reply at 130.
  Noise(40, 200);
  AnswerAfter(130);
  Client.PingHost("", 0);
  EXPECT_EQ(Replies.back().StatusKind, rkEcho);
  EXPECT_EQ(Replies.back().RoundTripMs, 130u);
}

TEST_F(IcmpClientTest, DatagramsTooLongForTheBufferArePassedOver) {
  // A host-unreachable quoting an IPv4 header and our request is longer than 52 bytes.
  Net.Api.OnSend = [this](const TSentDatagram& sent) {
    // The quoted part alone is 20 + 32 = 52 bytes, the whole buffer.
    auto quoted = IPv4Datagram("198.18.0.1", "198.18.0.2", 64, sent.Bytes);
    Net.Api.Deliver(5, IPv4Datagram("198.18.0.254", "198.18.0.1", 64, ErrorQuoting(3, 1, 0, quoted)));
    Net.Api.Deliver(9, IPv4Datagram("198.18.0.2", "198.18.0.1", 64, EchoReplyTo(sent.Bytes, 0)));
  };
  Client.PingHost("", 0);
  EXPECT_EQ(Replies.back().StatusKind, rkEcho);
  // The echo at tick 9 still matches after the over-long datagram is skipped.
  EXPECT_EQ(Replies.back().RoundTripMs, 9u);

  Client.SetReceiveTimeout(300);
  // 100 bytes against a 52-byte buffer, and nothing else arrives.
  Net.Api.OnSend = [this](const TSentDatagram&) { Net.Api.Deliver(5, TByteVector(100, 0x45)); };
  Client.PingHost("", 0);
  EXPECT_EQ(Replies.back().StatusKind, rkTimedOut);
  EXPECT_EQ(Replies.back().RoundTripMs, 300u);
}

TEST_F(IcmpClientTest, ZeroTimeoutIsASinglePoll) {
  Client.SetReceiveTimeout(0);
  Net.Api.OnSend = [this](const TSentDatagram&) {
    Net.Api.Deliver(0, IPv4Datagram("198.18.0.9", "198.18.0.1", 64, EchoMessage(0, 1, 0)));
    Net.Api.Deliver(0, IPv4Datagram("198.18.0.9", "198.18.0.1", 64, EchoMessage(0, 2, 0)));
  };
  Client.PingHost("", 0);
  // A time-out of 0 waits once with 0 and does not go on through the queued datagrams.
  EXPECT_EQ(Net.Api.Waits, (std::vector<int>{0}));
  EXPECT_EQ(Replies.back().StatusKind, rkTimedOut);
}

TEST_F(IcmpClientTest, TimeoutAcrossTheTickWrap) {
  Net.Clock.Now = 0xFFFFFFF0u;
  Client.SetReceiveTimeout(32);
  Client.PingHost("", 0);
  // The clock ran 32 ticks across the wrap; the reported 31 follows the same one-less rule as the
  // decoder tests' elapsed cases.
  EXPECT_EQ(Net.Clock.Now, 0x10u);
  EXPECT_EQ(Replies.back().RoundTripMs, 31u);
}

TEST_F(IcmpClientTest, WithoutAHandlerThePingStillCompletes) {
  AnswerAfter(4);
  Client.SetOnReply(nullptr);
  Client.PingHost("", 0);
  // Without a handler the status is still kept in CurrentStatus and the counter advances.
  EXPECT_TRUE(Replies.empty());
  EXPECT_EQ(Client.CurrentStatus().RoundTripMs, 4u);
  EXPECT_EQ(Client.SequenceCounter(), 3490);
}

TEST_F(IcmpClientTest, EveryPingRunsOnAFreshlyConfiguredSocket) {
  AnswerAfter(1);
  Client.PingHost("", 0);
  Client.PingHost("", 0);
  // Each ping opens and closes its own socket.
  EXPECT_EQ(Net.Api.Opened, 2);
  EXPECT_EQ(Net.Api.Closed, 2);
  using O = std::pair<TSocketOption, int>;
  // IPv4 sets only the TTL, 128 by default, once per socket.
  EXPECT_EQ(Net.Api.Options, (std::vector<O>{{TSocketOption::IpTtl, 128}, {TSocketOption::IpTtl, 128}}));

  Net.Api.Options.clear();
  Client.SetIPVersion(ivIPv6);
  Client.SetHost("::1");
  Net.Api.OnSend = [this](const TSentDatagram& sent) { Net.Api.Deliver(1, EchoReplyTo(sent.Bytes, 129)); };
  Client.PingHost("", 0);
  // IPv6 sets packet info, unicast hops and the hop-limit report, in this order.
  EXPECT_EQ(Net.Api.Options, (std::vector<O>{{TSocketOption::Ipv6PacketInfo, 1},
                                             {TSocketOption::Ipv6UnicastHops, 128},
                                             {TSocketOption::Ipv6HopLimit, 1}}));
}

TEST_F(IcmpClientTest, AFailedPingLeavesTheSocketOpenForTheNext) {
  Net.Api.OnSend = [this](const TSentDatagram&) {
    // Type 4 is not among the IPv4 types the decoder accepts, so the ping throws.
    Net.Api.Deliver(1, IPv4Datagram("198.18.0.2", "198.18.0.1", 64, EchoMessage(4, 0, 0)));
  };
  EXPECT_THROW(Client.PingHost("", 0), EIcmpException);
  EXPECT_TRUE(Replies.empty());
  EXPECT_EQ(Client.SequenceCounter(), 3489);
  // The throw leaves the socket open.
  EXPECT_EQ(Net.Api.Opened - Net.Api.Closed, 1);

  AnswerAfter(1);
  Client.PingHost("", 0);
  EXPECT_EQ(Net.Api.Opened, 1) << "the open socket is used again, not configured again";
  EXPECT_EQ(Net.Api.Options.size(), 1u);
  EXPECT_EQ(Net.Api.Closed, 1);
}

TEST_F(IcmpClientTest, FailuresBeforeTheWaitReachTheCaller) {
  // Each failure must carry the socket error code and its message, report nothing and leave the
  // counter where it was.
  const auto expectSocketError = [this](int code) {
    try {
      Client.PingHost("", 0);
      ADD_FAILURE() << "no exception";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.SocketErrorCode(), code);
      EXPECT_EQ(e.Message(), SocketErrorMessage(code));
    }
    EXPECT_TRUE(Replies.empty());
    EXPECT_EQ(Client.SequenceCounter(), 3489);
  };
  Client.SetHost("nowhere.test");
  expectSocketError(SocketErrors::HostNotFound);
  EXPECT_EQ(Net.Api.Opened, 0) << "the lookup comes before the socket";

  Client.SetHost("198.18.0.2");
  Net.Api.OpenError = SocketErrors::AccessDenied;
  expectSocketError(SocketErrors::AccessDenied);

  Net.Api.OpenError = 0;
  Net.Api.SendError = SocketErrors::NetworkUnreachable;
  expectSocketError(SocketErrors::NetworkUnreachable);
  Net.Api.SendError = SocketErrors::MessageTooLong;
  // A message-too-long send error becomes an exception type of its own.
  EXPECT_THROW(Client.PingHost("", 0), EPackageSizeTooBig);
}

TEST_F(IcmpClientTest, NamesAreResolvedAndTheAddressReported) {
  // The scripted resolver maps the name to the address the answer comes from.
  Net.Api.Names = {{"s1.kvarza.net", "198.18.0.2"}};
  AnswerAfter(2);
  Client.SetHost("s1.kvarza.net");
  Client.PingHost("", 0);
  EXPECT_EQ(Net.Api.Sent.back().Address, (TByteVector{198, 18, 0, 2}));
  EXPECT_EQ(Replies.back().SourceAddress, "198.18.0.2");
}

}  // namespace
}  // namespace kvarza::testing
