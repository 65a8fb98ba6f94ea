/*
 * Opens a nonblocking raw ICMP or ICMPv6 socket at construction and closes it at destruction;
 * Drain reads every datagram queued since then, keeps those from the given sender, and records
 * sender text, ICMP type and full length.
 */
#include "IcmpSniffer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kvarza::nettest {

TIcmpSniffer::TIcmpSniffer(int family) : FFamily(family) {
  FSocket = family == 4 ? ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP)
                        : ::socket(AF_INET6, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMPV6);
  if (FSocket < 0) throw std::system_error(errno, std::generic_category(), "sniffer socket");
}

TIcmpSniffer::~TIcmpSniffer() { ::close(FSocket); }

std::vector<TSniffedDatagram> TIcmpSniffer::Drain(const std::string& source) {
  std::vector<TSniffedDatagram> seen;
  std::uint8_t buffer[65536];
  while (true) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const auto n = ::recvfrom(FSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // The socket is nonblocking, so an empty queue ends the loop with an error such as EAGAIN; any
    // other failure ends it too.
    if (n < 0) break;
    char text[INET6_ADDRSTRLEN] = {};
    if (FFamily == 4)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(from).sin_addr, text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(from).sin6_addr, text, sizeof text);
    // Compared as inet_ntop text, so source must be written in that same form.
    if (!source.empty() && source != text) continue;
    // IPv4 raw sockets deliver the IP header in front; IPv6 ones the message alone.
    const std::size_t typeAt = FFamily == 4 && n > 0 ? (buffer[0] & 0x0F) * 4u : 0u;
    // The offset is the header length nibble times four, so 0x45 gives 20; a datagram no longer
    // than that is skipped.
    if (typeAt >= static_cast<std::size_t>(n)) continue;
    seen.push_back({text, buffer[typeAt], static_cast<std::uint32_t>(n)});
  }
  return seen;
}

}  // namespace kvarza::nettest
