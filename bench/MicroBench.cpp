// In-process costs of the echo client's own work, without the kernel: the checksum, the
// request layouts, reading a reply's header records, both decoders, and one whole ping
// through the scripted socket layer (the client's logic end to end).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ScriptedSocketApi.h"
#include "raw/Checksum.h"
#include "raw/Struct.h"

namespace {

using namespace kvarza;
using namespace kvarza::testing;

// The client with its request builders open.
class TBenchClient : public TTestIcmpClient {
 public:
  using TTestIcmpClient::TTestIcmpClient;
  using TCustomIcmpClient::BuildEchoRequestV4;
  using TCustomIcmpClient::BuildEchoRequestV6;
};

// One ping that goes unanswered at once sizes the client's buffers for packetSize.
void SizeBuffers(TScriptedNetwork& net, TTestIcmpClient& client, TIPVersion version, std::int32_t packetSize) {
  client.SetIPVersion(version);
  client.SetHost(version == ivIPv4 ? "198.18.0.2" : "fd7e:5a1f:1::2");
  client.SetPacketSize(packetSize);
  client.SetReceiveTimeout(0);
  client.PingHost("", 0);
  net.Api.Sent.clear();
}

void BM_InternetChecksum(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  for (auto _ : state) benchmark::DoNotOptimize(InternetChecksum(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InternetChecksum)->Arg(32)->Arg(64)->Arg(1024)->Arg(65535);

void BM_BuildEchoRequestV4(benchmark::State& state) {
  TScriptedNetwork net;
  TBenchClient client(net.Clock);
  SizeBuffers(net, client, ivIPv4, 32);
  for (auto _ : state) {
    client.BuildEchoRequestV4("");
    benchmark::DoNotOptimize(client.RequestBytes().View().data());
  }
}
BENCHMARK(BM_BuildEchoRequestV4);

void BM_BuildEchoRequestV6(benchmark::State& state) {
  TScriptedNetwork net;
  TBenchClient client(net.Clock);
  SizeBuffers(net, client, ivIPv6, 32);
  for (auto _ : state) {
    client.BuildEchoRequestV6("");
    benchmark::DoNotOptimize(client.RequestBytes().View().data());
  }
}
BENCHMARK(BM_BuildEchoRequestV6);

void BM_LoadIPAndICMPHeaders(benchmark::State& state) {
  const TBytes reply(IPv4Datagram("198.18.0.2", "198.18.0.1", 61, EchoMessage(0, 3489, 1000)));
  for (auto _ : state) {
    TIPHdr ip;
    TICMPHdr icmp;
    std::int32_t index = 0;
    ip.LoadFromBytes(reply, index);
    index = 20;
    icmp.LoadFromBytes(reply, index);
    benchmark::DoNotOptimize(icmp.TypeByte);
  }
}
BENCHMARK(BM_LoadIPAndICMPHeaders);

// A matching echo reply in the receive buffer, decoded again and again.
void BM_DecodeReplyV4(benchmark::State& state) {
  TScriptedNetwork net;
  net.Clock.Now = 1015;
  TTestIcmpClient client(net.Clock);
  const auto reply = IPv4Datagram("198.18.0.2", "198.18.0.1", 61, EchoMessage(0, 3489, 1000));
  client.MutableReplyBytes() = TBytes(reply);
  TReplyStatus status;
  for (auto _ : state) benchmark::DoNotOptimize(client.DecodeReplyV4(static_cast<std::uint32_t>(reply.size()), status));
}
BENCHMARK(BM_DecodeReplyV4);

void BM_DecodeReplyV6(benchmark::State& state) {
  TScriptedNetwork net;
  net.Clock.Now = 1015;
  TTestIcmpClient client(net.Clock);
  client.SetIPVersion(ivIPv6);
  auto reply = EchoMessage(129, 3489, 1000);
  reply.resize(112);
  client.MutableReplyBytes() = TBytes(reply);
  client.MutableLastPacketInfo().FromAddress = "FD7E:5A1F:1:0:0:0:0:2";
  TReplyStatus status;
  for (auto _ : state) benchmark::DoNotOptimize(client.DecodeReplyV6(32, status));
}
BENCHMARK(BM_DecodeReplyV6);

// One whole ping (build, checksum, send, wait, decode, notify) against a peer that
// answers at once; the socket layer costs nothing here.
void BM_PingThroughScriptedLayer(benchmark::State& state) {
  TScriptedNetwork net;
  net.Api.OnSend = [&net](const TSentDatagram& sent) {
    net.Api.Deliver(0, IPv4Datagram("198.18.0.2", "198.18.0.1", 61, EchoReplyTo(sent.Bytes, 0)));
    net.Api.Sent.clear();
  };
  TTestIcmpClient client(net.Clock);
  client.SetHost("198.18.0.2");
  client.SetPacketSize(32);
  std::uint64_t replies = 0;
  client.SetOnReply([&replies](TComponent&, const TReplyStatus&) { ++replies; });
  for (auto _ : state) {
    client.PingHost("", 0);
    net.Api.Waits.clear();
    net.Api.Options.clear();
  }
  if (replies != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a ping went unanswered");
}
BENCHMARK(BM_PingThroughScriptedLayer);

}  // namespace

BENCHMARK_MAIN();
