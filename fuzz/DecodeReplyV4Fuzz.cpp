// Feeds the IPv4 reply decoder arbitrary datagrams in receive buffers of every size.
// Beyond not crashing, it checks what the decoder promises the wait loop:
// - it fails only with its own refusals or a range error;
// - a datagram that does not answer changes nothing but StatusKind;
// - an answer carries the counter's sequence number and the received count;
// - with a well-formed header length, the outcome depends only on the received bytes,
//   never on what an earlier receive left in the buffer behind them (EchoData aside,
//   which takes the buffer to its end by design).
#include <cstdint>
#include <string>

#include "DecoderRun.h"

namespace {

using namespace kvarza;
using namespace kvarza::fuzz;
using kvarza::testing::TScriptedNetwork;
using kvarza::testing::TTestIcmpClient;

bool Expected(const std::string& raised) {
  return raised == "EIcmpException" || raised == "ERangeError" || raised == "EIndexOutOfBounds";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  const std::int32_t packetSize = in.U16() % 1536;
  const auto counter = in.U16();
  const auto now = in.U32();
  const auto stale = in.U8();
  const auto datagram = in.Rest();

  const std::int32_t bufferLength = packetSize + 20;
  const auto receivedCount = ReceivedCount(datagram, bufferLength);
  if (receivedCount == 0) return 0;  // the wait loop never decodes an empty receive

  TScriptedNetwork net;
  net.Clock.Now = now;
  TTestIcmpClient client(net.Clock);
  client.SetSequenceCounter(counter);
  auto decode = [&client](std::uint32_t n, TReplyStatus& s) { return client.DecodeReplyV4(n, s); };

  const auto a = RunDecoder(client, bufferLength, datagram, receivedCount, stale, decode);
  if (a.Result == TDecoded::Raised) FUZZ_CHECK(Expected(a.Raised));

  if (a.Result == TDecoded::NotAnswered) FUZZ_CHECK(ChangesOnlyTheClassification(a, false));
  if (a.Result == TDecoded::Answered) {
    FUZZ_CHECK(a.Status.SequenceNumber == counter);
    FUZZ_CHECK(a.Status.ByteCount == receivedCount);
    FUZZ_CHECK(a.Status.StatusKind != rkError && a.Status.StatusKind != rkTimedOut);
    FUZZ_CHECK(a.Status.IcmpType == datagram[(datagram[0] & 0x0F) * 4u]);
  }

  if ((datagram[0] & 0x0F) >= 5) {
    const auto b = RunDecoder(client, bufferLength, datagram, receivedCount, static_cast<std::uint8_t>(~stale), decode);
    FUZZ_CHECK(SameOutcome(a, b));
  }
  return 0;
}
