// The echo client as a standard Windows user: run by standard-user-test under a Wine
// server that refuses raw sockets, on loopback in a private network namespace.
#include <winsock2.h>

#include <vector>

#include <gtest/gtest.h>

#include "icmp/IcmpClient.h"

namespace kvarza {
namespace {

TEST(StandardUserTest, RawSocketsAreRefused) {
  WSADATA data{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  const int error = WSAGetLastError();
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  EXPECT_EQ(s, INVALID_SOCKET);
  EXPECT_EQ(error, 10013);
}

// The service's own sequence numbers are its business; ours go on across the wrap.
TEST(StandardUserTest, CounterWrapsThroughTheService) {
  TIcmpClient client;
  client.SetHost("127.0.0.1");
  client.SetReceiveTimeout(3000);
  std::vector<TReplyStatus> replies;
  client.SetOnReply([&](TComponent&, const TReplyStatus& status) { replies.push_back(status); });
  client.PingHost("", 65534);
  client.PingHost("", 0);
  client.PingHost("", 0);
  ASSERT_EQ(replies.size(), 3u);
  const std::uint16_t expected[] = {65534, 65535, 0};
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i].StatusKind, rkEcho);
    EXPECT_EQ(replies[i].SequenceNumber, expected[i]);
    // The system's reply, not our own request: the service went between.
    EXPECT_EQ(replies[i].IcmpType, 0);
    EXPECT_EQ(replies[i].SourceAddress, "127.0.0.1");
  }
}

}  // namespace
}  // namespace kvarza
