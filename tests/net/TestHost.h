// TTestHost: a host for real-socket tests, in a network namespace of its own joined to the
// test's private namespace by a veth pair, with a scripted responder in place of the
// kernel's echo replies (testhost.py, responder.py). The host lives as long as the object.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace kvarza::nettest {

// How the responder answers an echo request (IPv4 and IPv6 alike).
enum class TResponderMode {
  Echo,                 // the echo reply, after the delay
  Silent,               // nothing
  WrongSequenceFirst,   // at once a reply with another sequence number, the right one after the delay
  ShortFirst,           // at once a bare 8-byte reply header, the full reply after the delay
  Unreachable,          // host unreachable, quoting the whole request
  UnreachableThenEcho,  // the same, then the echo reply after the delay
  Noise,                // nothing, but an echo request or reply to us every 50 ms
};

// One line of the responder's report.
struct TResponderEvent {
  std::string Event;  // "request" (an echo request came in) or "sent"
  int Family = 0;     // 4 or 6
  std::string What;   // sent: "echo", "wrong-sequence", "short", "unreachable", "noise"
  std::string Source;
  std::string Destination;
  // Request fields as read from the wire in network order.
  std::uint16_t Identifier = 0;
  std::uint16_t Sequence = 0;
  std::uint32_t Length = 0;  // ICMP message length
  bool ChecksumOk = false;
  int HopLimit = 0;  // TTL or hop limit the request arrived with
  int Type = 0;      // sent: ICMP type
};

// True inside tests/tools/private-netns.sh. Socket tests skip elsewhere: the machine's own
// namespace carries other programs' ICMP traffic.
bool InPrivateNamespace();

// TTL and hop limit of every datagram the responder sends.
constexpr int ResponderHops = 61;

struct TTestHostOptions {
  TResponderMode Mode = TResponderMode::Echo;
  std::int32_t DelayMs = 0;     // before the (right) echo reply
  std::int32_t NoiseEveryMs = 50;
  std::int32_t NoiseForMs = 0;  // 0: noise as long as the host lives
  std::int32_t LifeSeconds = 300;  // the host ends itself after this
};

class TTestHost {
 public:
  // Starts the lowest host number not in use in this namespace. Throws std::runtime_error
  // with the harness's error output when the host cannot be made.
  explicit TTestHost(const TTestHostOptions& options);
  explicit TTestHost(TResponderMode mode, std::int32_t delayMs = 0)
      : TTestHost(TTestHostOptions{.Mode = mode, .DelayMs = delayMs}) {}
  ~TTestHost();

  int Index() const noexcept { return FIndex; }
  // Addresses as the harness wrote them ("198.18.1.2", "fd7e:5a1f:1::2",
  // "fd7e:5a1f:1::198.18.1.2") and in full text ("FD7E:5A1F:1:0:0:0:0:2").
  const std::string& HostV4() const noexcept { return FHostV4; }
  const std::string& HostV6() const noexcept { return FHostV6; }
  const std::string& HostV6Tail() const noexcept { return FHostV6Tail; }
  const std::string& HostV6Full() const noexcept { return FHostV6Full; }
  const std::string& HostV6TailFull() const noexcept { return FHostV6TailFull; }
  // Our end of the link.
  const std::string& LocalV4() const noexcept { return FLocalV4; }
  const std::string& LocalV6() const noexcept { return FLocalV6; }
  const std::string& LocalV6Full() const noexcept { return FLocalV6Full; }

  // The responder's events of one kind ("request", "sent"), once at least atLeast of them
  // have come or limit has passed.
  std::vector<TResponderEvent> Events(const std::string& event, std::size_t atLeast = 0,
                                      std::chrono::milliseconds limit = std::chrono::seconds(2)) const;

 private:
  std::vector<TResponderEvent> ParseEvents(const std::string& event) const;

  int FIndex = 0;
  std::unique_ptr<TChildProcess> FHarness;
  std::string FHostV4, FHostV6, FHostV6Tail, FHostV6Full, FHostV6TailFull;
  std::string FLocalV4, FLocalV6, FLocalV6Full;
};

const char* ResponderModeName(TResponderMode mode) noexcept;

}  // namespace kvarza::nettest
