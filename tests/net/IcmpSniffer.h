// TIcmpSniffer: a second raw ICMP (or ICMPv6) socket beside the client's, so a test can
// see what reached this namespace during a ping, independent of the client's decoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvarza::nettest {

struct TSniffedDatagram {
  std::string Source;
  int Type = 0;
  std::uint32_t Length = 0;  // whole datagram as the raw socket has it (IPv4: with its header)
};

class TIcmpSniffer {
 public:
  explicit TIcmpSniffer(int family);  // 4 or 6; open from construction on
  ~TIcmpSniffer();
  TIcmpSniffer(const TIcmpSniffer&) = delete;
  TIcmpSniffer& operator=(const TIcmpSniffer&) = delete;

  // Everything queued so far that came from source (any source when empty).
  std::vector<TSniffedDatagram> Drain(const std::string& source = "");

 private:
  int FFamily;
  int FSocket = -1;
};

}  // namespace kvarza::nettest
