// kvarza-four-host-check ROUNDS HOST1 HOST2 HOST3 HOST4: the window's check (one client,
// Host set to each name in turn, PingHost with an empty payload and sequence 0, packet
// size 32), ROUNDS times. One JSON line per round: the check's wall time and the round
// trips the client reported, so that the difference is what the client adds per host.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icmp/IcmpClient.h"
#include "rtl/Exception.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kvarza-four-host-check ROUNDS HOST1 HOST2 HOST3 HOST4\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::vector<std::string> hosts(argv + 2, argv + 6);
  try {
    kvarza::TIcmpClient client;
    client.SetIPVersion(kvarza::ivIPv4);
    client.SetPacketSize(32);
    std::vector<unsigned> trips;
    bool allAnswered = true;
    client.SetOnReply([&](kvarza::TComponent&, const kvarza::TReplyStatus& s) {
      trips.push_back(s.RoundTripMs);
      allAnswered = allAnswered && s.StatusKind == kvarza::rkEcho;
    });
    for (int round = 0; round < rounds; ++round) {
      trips.clear();
      const auto start = std::chrono::steady_clock::now();
      for (const auto& host : hosts) {
        client.SetHost(host);
        client.PingHost("", 0);
      }
      const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
      unsigned sum = 0;
      for (auto t : trips) sum += t;
      std::printf("{\"round\": %d, \"wall_ms\": %.3f, \"round_trip_sum_ms\": %u, \"round_trips_ms\": [%u, %u, %u, %u]}\n",
                  round, wall.count(), sum, trips.at(0), trips.at(1), trips.at(2), trips.at(3));
    }
    return allAnswered ? 0 : 1;
  } catch (const kvarza::Exception& e) {
    std::fprintf(stderr, "kvarza-four-host-check: %s: %s\n", e.ClassName(), e.what());
    return 1;
  }
}
