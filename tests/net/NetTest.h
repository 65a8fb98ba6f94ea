// What the real-socket tests share: the skip outside a private namespace, one observed
// ping, and the time allowances.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "TestHost.h"
#include "icmp/IcmpClient.h"

namespace kvarza::nettest {

// Waits of the suite stay short; the machine runs builds beside it, so an upper bound on
// a time gets this much room.
constexpr std::int32_t ShortTimeoutMs = 400;
constexpr std::uint32_t SlackMs = 60;

class TNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InPrivateNamespace()) GTEST_SKIP() << "run through tests/tools/private-netns.sh (ctest does)";
  }
};

// What one PingHost showed: the record OnReply saw, how often it was called, how long
// the call took.
struct TPing {
  TReplyStatus Status;
  int Replies = 0;
  std::chrono::milliseconds Took{0};
};

inline TPing Ping(TIcmpClient& client, std::uint16_t sequence = 0) {
  TPing ping;
  client.SetOnReply([&ping](TComponent&, const TReplyStatus& status) {
    ping.Status = status;
    ++ping.Replies;
  });
  // The handler refers to this frame; it must not outlive it, whatever PingHost does.
  struct TUnhook {
    TIcmpClient& Client;
    ~TUnhook() { Client.SetOnReply(nullptr); }
  } unhook{client};
  const auto start = std::chrono::steady_clock::now();
  client.PingHost("", sequence);
  ping.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return ping;
}

// Our requests carry identifier and sequence number in the processor's order; the
// responder reads them in network order.
constexpr std::uint16_t Swapped(std::uint32_t value) {
  return static_cast<std::uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF));
}

}  // namespace kvarza::nettest
