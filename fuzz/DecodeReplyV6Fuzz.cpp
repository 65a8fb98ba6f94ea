// Feeds the IPv6 reply decoder arbitrary datagrams with arbitrary receive information.
// The IPv6 receive buffer is never shorter than 80 bytes, so the decoder has no reason to
// fail: any exception is a finding. Beyond that:
// - a datagram that does not answer changes nothing but StatusKind, IcmpType, IcmpCode;
// - an answer carries the counter's sequence number, the received count and the
//   addresses and hop limit of its receive;
// - the outcome depends only on the received bytes, never on what an earlier receive
//   left in the buffer behind them.
#include <cstdint>
#include <string>

#include "DecoderRun.h"

namespace {

using namespace kvarza;
using namespace kvarza::fuzz;
using kvarza::testing::TScriptedNetwork;
using kvarza::testing::TTestIcmpClient;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  const std::int32_t packetSize = in.U16() % 1536;
  const auto counter = in.U16();
  const auto now = in.U32();
  const auto hopLimit = in.U8();
  const auto stale = in.U8();
  const auto datagram = in.Rest();

  const std::int32_t bufferLength = packetSize + 80;
  const auto receivedCount = ReceivedCount(datagram, bufferLength);
  if (receivedCount == 0) return 0;  // the wait loop never decodes an empty receive

  TScriptedNetwork net;
  net.Clock.Now = now;
  TTestIcmpClient client(net.Clock);
  client.SetIPVersion(ivIPv6);
  client.SetSequenceCounter(counter);
  auto& info = client.MutableLastPacketInfo();
  info.FromAddress = "FD7E:5A1F:1:0:0:0:0:2";
  info.ToAddress = "FD7E:5A1F:1:0:0:0:0:1";
  info.HopLimit = hopLimit;
  auto decode = [&client](std::uint32_t n, TReplyStatus& s) { return client.DecodeReplyV6(n, s); };

  const auto a = RunDecoder(client, bufferLength, datagram, receivedCount, stale, decode);
  FUZZ_CHECK(a.Result != TDecoded::Raised);

  if (a.Result == TDecoded::NotAnswered) FUZZ_CHECK(ChangesOnlyTheClassification(a, true));
  if (a.Result == TDecoded::Answered) {
    FUZZ_CHECK(a.Status.SequenceNumber == counter);
    FUZZ_CHECK(a.Status.ByteCount == receivedCount);
    FUZZ_CHECK(a.Status.IcmpType == datagram[0]);
    FUZZ_CHECK(a.Status.ReplyTtl == hopLimit);
    FUZZ_CHECK(a.Status.SourceAddress == info.FromAddress && a.Status.TargetAddress == info.ToAddress);
    FUZZ_CHECK(a.Status.StatusKind != rkTimedOut);
  }

  const auto b = RunDecoder(client, bufferLength, datagram, receivedCount, static_cast<std::uint8_t>(~stale), decode);
  FUZZ_CHECK(SameOutcome(a, b));
  return 0;
}
