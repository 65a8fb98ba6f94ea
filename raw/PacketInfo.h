// What the last receive recorded about its datagram. Nothing clears it: a field that a
// receive does not set keeps an earlier receive's value.
#pragma once

#include <cstdint>
#include <string>

namespace kvarza {

class TPacketInfo {
 public:
  std::string FromAddress;
  std::int32_t FromPort = 0;
  std::string ToAddress;       // IPv6 only, from the packet-information control message
  std::int32_t ToInterface = 0;  // IPv6 only, from the same control message
  std::uint8_t HopLimit = 0;   // IPv6 only, from the hop-limit control message
};

}  // namespace kvarza
