// 20,000 pings from one client in one process against a test host, with another host
// sending unrelated echo traffic to us all the while; once through raw sockets and once
// through the ICMP datagram sockets that stand in for them without CAP_NET_RAW. It checks invariants, not timings:
// every ping reaches OnReply exactly once with the next sequence number, no descriptor is
// left open, memory does not grow after warm-up, and the whole run ends in bounded time.
//
// Run by ctest inside two test hosts (tests/net/testhost.py): host 1 answers at once,
// host 2 sends noise; their addresses come from the environment.
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "IcmpSniffer.h"
#include "RawSocketsRefused.h"
#include "icmp/IcmpClient.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVARZA_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVARZA_SOAK_ASAN 1
#endif
#endif
#ifdef KVARZA_SOAK_ASAN
// The sanitizer run time's own count of live heap bytes (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kvarza {
namespace {

constexpr int Pings = 20000;
constexpr int WarmUp = 1000;
// Far beyond a normal run (well under a minute); only a hang gets there.
constexpr auto Bound = std::chrono::seconds(300);
// What the client may still allocate after warm-up: nothing per ping, so any steady
// growth over 19,000 pings shows far above this.
constexpr long HeapSlackBytes = 64 * 1024;
constexpr long RssSlackKiB = 2048;
// The noise host sends about 200 datagrams a second; this many shows it kept on.
constexpr std::size_t LeastNoise = 100;

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
  }
  return count - 1;  // the directory stream's own
}

long HeapInUse() {
#ifdef KVARZA_SOAK_ASAN
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  const auto info = ::mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class Soak : public ::testing::TestWithParam<bool> {
 protected:
  bool OverDatagramSockets() const { return GetParam(); }
};

TEST_P(Soak, TwentyThousandPingsAmongNoiseLeaveNothingBehind) {
  const auto hostV4 = Env("KVARZA_HOST1_V4");
  const auto hostV6 = Env("KVARZA_HOST1_V6");
  if (Env("KVARZA_IN_PRIVATE_NETNS") != "1" || hostV4.empty() || hostV6.empty() || Env("KVARZA_HOST2_V4").empty())
    GTEST_SKIP() << "run by ctest inside the test hosts (tests/soak/CMakeLists.txt)";

  TIcmpClient client;
  client.SetPacketSize(32);
  client.SetReceiveTimeout(1000);
  const std::uint16_t first = client.SequenceCounter();
  int replies = 0, echoes = 0, timeouts = 0, outOfOrder = 0, others = 0;
  client.SetOnReply([&](TComponent&, const TReplyStatus& s) {
    if (s.SequenceNumber != static_cast<std::uint16_t>(first + replies)) ++outOfOrder;
    ++replies;
    if (s.StatusKind == rkEcho)
      ++echoes;
    else if (s.StatusKind == rkTimedOut)
      ++timeouts;
    else
      ++others;
  });

  // Proof that the noise reached this namespace during the run, seen beside the client.
  nettest::TIcmpSniffer sniffer(4);
  std::size_t noise = 0;
  const auto noiseHost = Env("KVARZA_HOST2_V4");

  // The sniffer keeps its raw socket; from here on the client's are refused.
  std::optional<nettest::TRawSocketsRefused> unprivileged;
  if (OverDatagramSockets()) unprivileged.emplace();

  const int descriptorsBefore = OpenDescriptors();
  long heapAfterWarmUp = 0, rssAfterWarmUp = 0;
  int descriptorsAfterWarmUp = 0;
  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  // IPv4 and IPv6 in turn: one client, one counter, both receive paths.
  for (; sent < Pings && std::chrono::steady_clock::now() - start < Bound; ++sent) {
    const bool v6 = sent % 2 == 1;
    client.SetIPVersion(v6 ? ivIPv6 : ivIPv4);
    client.SetHost(v6 ? hostV6 : hostV4);
    client.PingHost("", 0);
    if (sent % 500 == 0) noise += sniffer.Drain(noiseHost).size();
    if (sent + 1 == WarmUp) {
      heapAfterWarmUp = HeapInUse();
      rssAfterWarmUp = ResidentKiB();
      descriptorsAfterWarmUp = OpenDescriptors();
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  const long heapGrowth = HeapInUse() - heapAfterWarmUp;
  const long rssGrowth = ResidentKiB() - rssAfterWarmUp;

  noise += sniffer.Drain(noiseHost).size();

  std::printf("pings %d, replies %d (echo %d, time-out %d, other %d) in %.1f s beside %zu noise datagrams seen; "
              "heap %+ld B, RSS %+ld KiB after warm-up\n",
              sent, replies, echoes, timeouts, others, std::chrono::duration<double>(took).count(), noise,
              heapGrowth, rssGrowth);
  EXPECT_GE(noise, LeastNoise) << "the unrelated traffic did not flow";
  EXPECT_EQ(sent, Pings) << "the run hit its time bound";
  EXPECT_EQ(replies, sent) << "every ping reaches OnReply exactly once";
  EXPECT_EQ(echoes + timeouts, replies) << "a reply from the echo host or a time-out, nothing else";
  EXPECT_EQ(outOfOrder, 0) << "sequence numbers run on one by one";
  EXPECT_EQ(client.SequenceCounter(), static_cast<std::uint16_t>(first + Pings));
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "a socket was left open";
  EXPECT_EQ(OpenDescriptors(), descriptorsAfterWarmUp);
  EXPECT_LE(heapGrowth, HeapSlackBytes) << "heap in use grew after warm-up";
#ifndef KVARZA_SOAK_ASAN
  // AddressSanitizer's quarantine holds freed memory on purpose; its heap figure above is exact.
  EXPECT_LE(rssGrowth, RssSlackKiB) << "resident memory grew after warm-up";
#endif
}

INSTANTIATE_TEST_SUITE_P(RawSockets, Soak, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(DatagramSockets, Soak, ::testing::Values(true));

}  // namespace
}  // namespace kvarza
