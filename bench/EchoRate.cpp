// kvarza-echo-rate COUNT HOST [PACKET_SIZE]: COUNT pings of HOST through one TIcmpClient in
// this process, exactly as the window pings (a raw socket opened and closed by every
// ping), and one JSON line with the rate. Exits 1 when a ping failed or went unanswered.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "icmp/IcmpClient.h"
#include "rtl/Exception.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kvarza-echo-rate COUNT HOST [PACKET_SIZE]\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  const std::string host = argv[2];
  const int packetSize = argc > 3 ? std::atoi(argv[3]) : 64;
  if (count < 1) return 2;

  try {
    kvarza::TIcmpClient client;
    client.SetHost(host);
    client.SetPacketSize(packetSize);
    client.SetReceiveTimeout(1000);
    long answered = 0;
    long ownRequests = 0;
    client.SetOnReply([&](kvarza::TComponent&, const kvarza::TReplyStatus& s) {
      if (s.StatusKind == kvarza::rkEcho) ++answered;
      if (s.IcmpType == 8 || s.IcmpType == 128) ++ownRequests;
    });
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < count; ++n) client.PingHost("", 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "{\"pings\": %ld, \"answered\": %ld, \"answered_by_own_request\": %ld, \"seconds\": %.6f, "
        "\"per_second\": %.1f, \"us_per_ping\": %.3f}\n",
        count, answered, ownRequests, took.count(), static_cast<double>(count) / took.count(),
        took.count() * 1e6 / static_cast<double>(count));
    return answered == count ? 0 : 1;
  } catch (const kvarza::Exception& e) {
    std::fprintf(stderr, "kvarza-echo-rate: %s: %s\n", e.ClassName(), e.what());
    return 1;
  }
}
