// One whole ping through the scripted socket layer, with arbitrary datagrams arriving at
// arbitrary times beside (or instead of) a reply built from the real request. The ping
// either fails with one of the library's exceptions or completes, and a completed ping
// - called OnReply exactly once, with the request's sequence number;
// - sent one request, closed every socket it opened and advanced the counter by one;
// - when it timed out, waited no longer than the time-out, however much arrived.
// A wait that never ends shows as the scripted layer's std::runtime_error, a finding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "ScriptedSocketApi.h"
#include "rtl/Exception.h"

namespace {

using namespace kvarza;
using namespace kvarza::testing;
using kvarza::fuzz::TFuzzInput;

constexpr std::size_t MaxDatagrams = 64;

enum : std::uint8_t {
  UseIPv6 = 1 << 0,
  Answer = 1 << 1,        // the peer answers the request it was sent
  AnswerWithError = 1 << 2,  // ... with an error message quoting it instead of an echo reply
  AnswerCorrupted = 1 << 3,  // ... with one byte of the answer changed
};

TByteVector AnswerTo(const TSentDatagram& sent, std::uint8_t flags, std::uint16_t corruptAt, std::uint8_t corruptBy) {
  const bool v6 = (flags & UseIPv6) != 0;
  TByteVector icmp = (flags & AnswerWithError) != 0 ? ErrorQuoting(v6 ? 1 : 3, v6 ? 3 : 1, 0, sent.Bytes)
                                                     : EchoReplyTo(sent.Bytes, v6 ? 129 : 0);
  auto datagram = v6 ? icmp : IPv4Datagram("198.18.0.2", "198.18.0.1", 60, icmp);
  if ((flags & AnswerCorrupted) != 0 && !datagram.empty()) datagram[corruptAt % datagram.size()] ^= corruptBy;
  return datagram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  const auto flags = in.U8();
  const std::int32_t packetSize = in.U16() % 1100;
  const std::int32_t timeout = in.U16();
  const auto sequence = in.U16();
  const auto answerDelay = in.U16();
  const auto corruptAt = in.U16();
  const auto corruptBy = in.U8();
  const auto startTick = in.U32();
  const auto payloadBytes = in.Bytes(in.U8() % 48);
  const std::string payload(payloadBytes.begin(), payloadBytes.end());
  const bool v6 = (flags & UseIPv6) != 0;

  TScriptedNetwork net;
  net.Clock.Now = startTick;
  for (std::size_t n = 0; n < MaxDatagrams && !in.Empty(); ++n) {
    const auto delay = in.U16();
    const auto length = in.U16() % 1300;
    const auto extras = in.U8();
    auto& d = net.Api.Deliver(delay, in.Bytes(length));
    if ((extras & 1) != 0) d.PacketInfo = {{"FD7E:5A1F:1:0:0:0:0:1", extras >> 2}};
    if ((extras & 2) != 0) d.HopLimit = extras;
    if (v6) d.From = "FD7E:5A1F:1:0:0:0:0:9";
  }
  if ((flags & Answer) != 0) {
    net.Api.OnSend = [&net, flags, answerDelay, corruptAt, corruptBy](const TSentDatagram& sent) {
      auto& d = net.Api.Deliver(answerDelay, AnswerTo(sent, flags, corruptAt, corruptBy));
      if ((flags & UseIPv6) != 0) {
        d.From = "FD7E:5A1F:1:0:0:0:0:2";
        d.PacketInfo = {{"FD7E:5A1F:1:0:0:0:0:1", 3}};
        d.HopLimit = 61;
      }
    };
  }

  TTestIcmpClient client(net.Clock);
  client.SetIPVersion(v6 ? ivIPv6 : ivIPv4);
  client.SetHost(v6 ? "fd7e:5a1f:1::2" : "198.18.0.2");
  client.SetPacketSize(packetSize);
  client.SetReceiveTimeout(timeout);
  std::vector<TReplyStatus> replies;
  client.SetOnReply([&replies](TComponent&, const TReplyStatus& s) { replies.push_back(s); });
  const std::uint16_t carried = sequence != 0 ? sequence : client.SequenceCounter();

  try {
    client.PingHost(payload, sequence);
  } catch (const Exception&) {
    FUZZ_CHECK(replies.empty());
    return 0;
  }

  FUZZ_CHECK(replies.size() == 1);
  const auto& s = replies[0];
  FUZZ_CHECK(s.SequenceNumber == carried);
  FUZZ_CHECK(net.Api.Sent.size() == 1);
  FUZZ_CHECK(net.Api.Opened == net.Api.Closed);
  FUZZ_CHECK(client.SequenceCounter() == static_cast<std::uint16_t>(carried + 1));
  if (s.StatusKind == rkTimedOut) {
    FUZZ_CHECK(s.RoundTripMs <= static_cast<std::uint32_t>(timeout));
    FUZZ_CHECK(s.StatusMessage == "Timeout" && s.ByteCount == 0);
  } else {
    FUZZ_CHECK(s.ByteCount > 0);
  }
  return 0;
}
