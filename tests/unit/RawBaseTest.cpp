// The raw socket component and the stack's lifetime, against the scripted socket layer.
#include <gtest/gtest.h>

#include "ScriptedSocketApi.h"
#include "raw/NetExceptions.h"
#include "raw/RawClient.h"
#include "raw/SocketErrors.h"

namespace kvarza::testing {
namespace {

// Exposes the protected MutableLastPacketInfo, so a test can preset fields and show that a receive
// leaves them alone.
class TTestRawClient : public TRawClient {
 public:
  using TRawBase::MutableLastPacketInfo;
};

// Net is declared before Raw, so the scripted layer is installed before the client is built and
// removed only after it is destroyed. Buffer holds 64 bytes, which makes a 65-byte datagram too
// long.
class RawBaseTest : public ::testing::Test {
 protected:
  TScriptedNetwork Net;
  TTestRawClient Raw;
  TBytes Buffer{TBytes(64)};
};

TEST_F(RawBaseTest, EmptyBufferReturnsAtOnceWithoutASocket) {
  TBytes empty;
  EXPECT_EQ(Raw.ReceivePacket(empty, 1000), 0);
  // An empty buffer returns 0 before any socket is opened or any wait is made.
  EXPECT_EQ(Net.Api.Opened, 0);
  EXPECT_TRUE(Net.Api.Waits.empty());
}

// A timeout of -1 defers to SetReceiveTimeout. Waits shows the value actually handed to
// WaitReadable each time. With 0 and an empty queue, the receive returns 0. With -2, the scripted
// clock jumps the 70000 ticks to the datagram.
TEST_F(RawBaseTest, NegativeTimeoutMeansReceiveTimeout) {
  Raw.SetReceiveTimeout(0);
  EXPECT_EQ(Raw.ReceivePacket(Buffer, -1), 0);
  Raw.SetReceiveTimeout(-2);
  Net.Api.Deliver(70000, TByteVector{1, 2, 3});
  EXPECT_EQ(Raw.ReceivePacket(Buffer, -1), 3) << "-2 waits without limit";
  Raw.SetReceiveTimeout(-5);
  EXPECT_THROW(Raw.ReceivePacket(Buffer, -1), ESocketError) << "the system refuses other negative limits";
  EXPECT_EQ(Net.Api.Waits, (std::vector<int>{0, -2, -5}));
}

TEST_F(RawBaseTest, ReceivesRecordWhatTheirPathKnows) {
  // IPv4 records only the sender.
  Raw.MutableLastPacketInfo().ToAddress = "kept";
  // Deliver returns a reference, so the sender can be set in place.
  Net.Api.Deliver(1, TByteVector(10, 7)).From = "198.18.0.5";
  EXPECT_EQ(Raw.ReceivePacket(Buffer, 100), 10);
  EXPECT_EQ(Raw.LastPacketInfo().FromAddress, "198.18.0.5");
  EXPECT_EQ(Raw.LastPacketInfo().ToAddress, "kept");
  EXPECT_EQ(Buffer.At(9), 7);
  EXPECT_EQ(Buffer.At(10), 0) << "bytes past the datagram keep what they held";

  // Nothing in time: the record stays.
  EXPECT_EQ(Raw.ReceivePacket(Buffer, 100), 0);
  EXPECT_EQ(Raw.LastPacketInfo().FromAddress, "198.18.0.5");

  // IPv6 takes each control message that came; a missing one leaves its fields.
  Raw.RawSocket().ReleaseSocket();
  Raw.SetIPVersion(ivIPv6);
  auto& first = Net.Api.Deliver(1, TByteVector(8, 1));
  first.From = "FD7E:5A1F:1:0:0:0:0:2";
  first.PacketInfo = {{"FD7E:5A1F:1:0:0:0:0:1", 3}};
  first.HopLimit = 64;
  // This datagram carries only a hop limit, so ToAddress and ToInterface survive from the first
  // one while HopLimit becomes 9. Its sender is the TScriptedDatagram default, 198.18.0.2.
  Net.Api.Deliver(2, TByteVector(8, 2)).HopLimit = 9;
  EXPECT_EQ(Raw.ReceivePacket(Buffer, 100), 8);
  EXPECT_EQ(Raw.ReceivePacket(Buffer, 100), 8);
  const auto& info = Raw.LastPacketInfo();
  EXPECT_EQ(info.FromAddress, "198.18.0.2");
  EXPECT_EQ(info.ToAddress, "FD7E:5A1F:1:0:0:0:0:1");
  EXPECT_EQ(info.ToInterface, 3);
  EXPECT_EQ(info.HopLimit, 9);
}

// The scripted layer copies 64 of the 65 bytes and flags Truncated. The client turns that into
// ESocketError 10040 and records no sender.
TEST_F(RawBaseTest, ADatagramLongerThanTheBufferIsAnError) {
  Net.Api.Deliver(1, TByteVector(65, 0)).From = "198.18.0.7";
  try {
    Raw.ReceivePacket(Buffer, 100);
    ADD_FAILURE() << "no exception";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.SocketErrorCode(), 10040);
    EXPECT_EQ(e.Message(), "Socket Error # 10040\r\nMessage too long.");
  }
  EXPECT_EQ(Raw.LastPacketInfo().FromAddress, "");
}

// Changing the version does not reopen the live socket, so Opened stays 1. After the release, a
// fresh IPv6 socket is opened, and its last option set is Ipv6HopLimit.
TEST_F(RawBaseTest, AnOpenSocketKeepsItsVersionUntilReopened) {
  Raw.EnsureSocket();
  Raw.SetIPVersion(ivIPv6);
  EXPECT_EQ(Raw.EnsureSocket().IPVersion(), ivIPv4);
  EXPECT_EQ(Net.Api.Opened, 1);
  Raw.RawSocket().ReleaseSocket();
  Raw.RawSocket().ReleaseSocket();  // harmless twice
  EXPECT_EQ(Net.Api.Closed, 1);
  EXPECT_EQ(Raw.EnsureSocket().IPVersion(), ivIPv6);
  EXPECT_EQ(Net.Api.Options.back().first, TSocketOption::Ipv6HopLimit);
}

TEST_F(RawBaseTest, SendFormsEndInOneDatagramToTheResolvedAddress) {
  Net.Api.Names = {{"peer.test", "198.18.0.3"}};
  Raw.SetHost("peer.test");
  Raw.SetPort(7);
  Raw.SendPacket(std::string("ab"));
  Raw.SendPacket("LocalHost", 9, std::string(""));
  ASSERT_EQ(Net.Api.Sent.size(), 2u);
  EXPECT_EQ(Net.Api.Sent[0].Address, (TByteVector{198, 18, 0, 3}));
  EXPECT_EQ(Net.Api.Sent[0].Port, 7);
  EXPECT_EQ(Net.Api.Sent[0].Bytes, (TByteVector{'a', 'b'}));
  EXPECT_EQ(Net.Api.Sent[1].Address, (TByteVector{127, 0, 0, 1}));
  EXPECT_TRUE(Net.Api.Sent[1].Bytes.empty());
  EXPECT_THROW(Raw.SendPacket("198.18.0.3", 65536, std::string("x")), ERangeError);
  EXPECT_EQ(Net.Api.Sent.size(), 2u);
}

// The stack exists while at least one TRawClient lives, and only the last one to be destroyed ends
// it.
TEST(SocketStackLifetimeTest, TheStackLivesFromTheFirstComponentToTheLast) {
  TScriptedNetwork net;
  EXPECT_FALSE(TSocketStack::Exists());
  {
    TRawClient first;
    {
      TRawClient second;
      EXPECT_TRUE(TSocketStack::Exists());
    }
    EXPECT_TRUE(TSocketStack::Exists());
  }
  EXPECT_FALSE(TSocketStack::Exists());
}

class FailingStartUp : public TScriptedSocketApi {
 public:
  using TScriptedSocketApi::TScriptedSocketApi;
  // Makes stack start-up throw, so the client constructor fails.
  void StartUp() override { throw EStackInitializationFailed(); }
};

TEST(SocketStackLifetimeTest, AStackThatCannotStartLeavesNoUseBehind) {
  TScriptedClock clock;
  FailingStartUp api(clock);
  TSocketStack::UseApi(&api);
  EXPECT_THROW(TRawClient client, EStackInitializationFailed);
  EXPECT_FALSE(TSocketStack::Exists());
  // Clears the failing API before TScriptedNetwork installs its own.
  TSocketStack::UseApi(nullptr);
  {
    TScriptedNetwork net;
    TRawClient client;
    EXPECT_TRUE(TSocketStack::Exists());
  }
  EXPECT_FALSE(TSocketStack::Exists()) << "the failed start left the usage count as it was";
}

}  // namespace
}  // namespace kvarza::testing
