// The socket library's system calls on Linux: BSD sockets, getaddrinfo and recvmsg.
//
// Raw ICMP sockets need CAP_NET_RAW. When one is refused, an ICMP datagram socket takes
// its place, which Linux gives to the groups in net.ipv4.ping_group_range. The kernel then
// owns the echo identifier and the checksum and delivers only our own replies, IPv4 ones
// without their IP header; the receive puts a header in front, so the layers above read
// the same bytes as from a raw socket.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "raw/Checksum.h"
#include "raw/NetExceptions.h"
#include "raw/SocketApi.h"
#include "raw/SocketErrors.h"

namespace kvarza {

namespace {

// The one place where Linux error codes become the socket library's codes, so that the
// user reads the same messages on every system.
int TranslateError(int error) {
  switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: case EPERM: return 10013;  // raw sockets need CAP_NET_RAW
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    default: return error;
  }
}

int TranslateLookupError(int result, int savedErrno) {
  switch (result) {
    case EAI_NONAME: return SocketErrors::HostNotFound;
#ifdef EAI_NODATA
    case EAI_NODATA: return SocketErrors::NoData;
#endif
    case EAI_AGAIN: return SocketErrors::TryAgain;
    case EAI_FAIL: return SocketErrors::NoRecovery;
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_SERVICE: return 10109;
    case EAI_MEMORY: return 10055;
    case EAI_BADFLAGS: return 10022;
    case EAI_SYSTEM: return TranslateError(savedErrno);
    default: return SocketErrors::HostNotFound;
  }
}

[[noreturn]] void RaiseLastError() { RaiseSocketError(TranslateError(errno)); }

int Family(TIPVersion version) { return version == ivIPv4 ? AF_INET : AF_INET6; }

std::string AddressText(const sockaddr_storage& address, std::int32_t& port) {
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &a.sin_addr, 4);
    port = ntohs(a.sin_port);
    return FormatIPv4(std::span<const std::uint8_t, 4>(bytes, 4));
  }
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(a.sin6_port);
    return FormatIPv6(std::span<const std::uint8_t, 16>(a.sin6_addr.s6_addr, 16));
  }
  port = 0;
  return {};
}

void StoreBE16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

constexpr int SockRaw = 3;
constexpr std::size_t IPv4HeaderSize = 20;

bool IsIcmp(TIPVersion version, int protocol) {
  return version == ivIPv4 ? protocol == IPPROTO_ICMP : protocol == IPPROTO_ICMPV6;
}

// An ICMP datagram socket standing in for a refused raw one, or -1 (errno set) when that
// is refused too. IPv4 receives need the TTL and the destination to rebuild the header.
int OpenIcmpDatagramSocket(TIPVersion version, int protocol) {
  const int fd = ::socket(Family(version), SOCK_DGRAM, protocol);
  if (fd < 0 || version != ivIPv4) return fd;
  const int on = 1;
  if (::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0 ||
      ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// One datagram received with recvmsg: its bytes in data, its sender, its control messages.
class TReceivedMessage {
 public:
  TReceivedMessage(int fd, std::span<std::uint8_t> data) : FData{data.data(), data.size()} {
    FHeader.msg_name = &FFrom;
    FHeader.msg_namelen = sizeof FFrom;
    FHeader.msg_iov = &FData;
    FHeader.msg_iovlen = 1;
    FHeader.msg_control = FControl;
    FHeader.msg_controllen = sizeof FControl;
    const auto count = ::recvmsg(fd, &FHeader, 0);
    if (count < 0) RaiseLastError();
    FCount = static_cast<std::size_t>(count);
  }
  TReceivedMessage(const TReceivedMessage&) = delete;
  TReceivedMessage& operator=(const TReceivedMessage&) = delete;

  std::size_t Count() const noexcept { return FCount; }
  const sockaddr_storage& From() const noexcept { return FFrom; }

  // Calls take(type, data) for each control message of level whose data holds a T.
  template <class T, class TTake>
  void ForEachControl(int level, TTake take) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&FHeader); c != nullptr; c = CMSG_NXTHDR(&FHeader, c)) {
      if (c->cmsg_level != level || c->cmsg_len < CMSG_LEN(sizeof(T))) continue;
      T value{};
      std::memcpy(&value, CMSG_DATA(c), sizeof value);
      take(c->cmsg_type, value);
    }
  }

  // The result with byteCount bytes; Linux cuts a long datagram silently, MSG_TRUNC tells.
  TReceiveResult Result(std::size_t byteCount) const {
    TReceiveResult result;
    result.ByteCount = static_cast<std::int32_t>(byteCount);
    result.FromAddress = AddressText(FFrom, result.FromPort);
    result.Truncated = (FHeader.msg_flags & MSG_TRUNC) != 0;
    return result;
  }

 private:
  sockaddr_storage FFrom{};
  iovec FData;
  // Room for the packet-information and hop-limit (or TTL) messages we ask for.
  alignas(cmsghdr) std::uint8_t FControl[CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(int)) + 64];
  msghdr FHeader{};
  std::size_t FCount = 0;
};

// One datagram from an IPv4 ICMP datagram socket, behind the 20-byte IPv4 header a raw
// socket would have delivered: version 4, no options, the total length, the TTL it
// arrived with, protocol ICMP, the header checksum, its source and destination.
TReceiveResult ReceiveWithIPv4Header(int fd, std::span<std::uint8_t> buffer) {
  const auto room = buffer.size() > IPv4HeaderSize ? buffer.subspan(IPv4HeaderSize) : std::span<std::uint8_t>{};
  TReceivedMessage message(fd, room);
  std::uint8_t ip[IPv4HeaderSize] = {0x45};
  message.ForEachControl<int>(IPPROTO_IP, [&ip](int type, int ttl) {
    if (type == IP_TTL) ip[8] = static_cast<std::uint8_t>(ttl);
  });
  message.ForEachControl<in_pktinfo>(IPPROTO_IP, [&ip](int type, const in_pktinfo& packet) {
    if (type == IP_PKTINFO) std::memcpy(ip + 16, &packet.ipi_addr, 4);  // the header's destination
  });
  const auto length = IPv4HeaderSize + message.Count();
  StoreBE16(ip + 2, static_cast<std::uint16_t>(length));
  ip[9] = IPPROTO_ICMP;
  if (message.From().ss_family == AF_INET)
    std::memcpy(ip + 12, &reinterpret_cast<const sockaddr_in&>(message.From()).sin_addr, 4);
  const auto sum = InternetChecksum(ip);
  ip[10] = static_cast<std::uint8_t>(sum);
  ip[11] = static_cast<std::uint8_t>(sum >> 8);
  std::memcpy(buffer.data(), ip, std::min(buffer.size(), IPv4HeaderSize));

  auto result = message.Result(std::min(buffer.size(), length));
  result.Truncated = result.Truncated || buffer.size() < IPv4HeaderSize;
  return result;
}

class TPosixSocketApi final : public TSocketApi {
 public:
  void StartUp() override {}
  void CleanUp() noexcept override {}
  // The C library always answers IPv6 lookups on Linux.
  bool IPv6NameServicesAvailable() override { return true; }

  TNativeSocket OpenSocket(TIPVersion version, int type, int protocol) override {
    const int fd = ::socket(Family(version), type == SockRaw ? SOCK_RAW : type, protocol);
    if (fd >= 0) return fd;
    const int refused = errno;
    if (type == SockRaw && IsIcmp(version, protocol) && (refused == EPERM || refused == EACCES)) {
      const int datagram = OpenIcmpDatagramSocket(version, protocol);
      if (datagram >= 0) {
        if (version == ivIPv4) {
          std::lock_guard guard(FLock);
          FDatagramV4.insert(datagram);
        }
        return datagram;
      }
    }
    // Whatever stopped the stand-in, the user is told why the raw socket was refused.
    RaiseSocketError(TranslateError(refused));
  }

  void CloseSocket(TNativeSocket socket) noexcept override {
    {
      std::lock_guard guard(FLock);
      FDatagramV4.erase(static_cast<int>(socket));
    }
    ::shutdown(static_cast<int>(socket), SHUT_WR);
    ::close(static_cast<int>(socket));
  }

  void SetIntOption(TNativeSocket socket, TSocketOption option, int value) override {
    int level = IPPROTO_IP;
    int name = IP_TTL;
    switch (option) {
      case TSocketOption::IpTtl: level = IPPROTO_IP; name = IP_TTL; break;
      case TSocketOption::Ipv6PacketInfo: level = IPPROTO_IPV6; name = IPV6_RECVPKTINFO; break;
      case TSocketOption::Ipv6UnicastHops: level = IPPROTO_IPV6; name = IPV6_UNICAST_HOPS; break;
      case TSocketOption::Ipv6HopLimit: level = IPPROTO_IPV6; name = IPV6_RECVHOPLIMIT; break;
    }
    if (::setsockopt(static_cast<int>(socket), level, name, &value, sizeof value) != 0) RaiseLastError();
  }

  bool WaitReadable(TNativeSocket socket, int timeoutMs) override {
    const int fd = static_cast<int>(socket);
    if (fd >= FD_SETSIZE) RaiseSocketError(10024);  // select cannot watch it
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    if (timeoutMs < 0 && timeoutMs != -2) RaiseSocketError(SocketErrors::InvalidArgument);
    int ready;
    do {
      ready = ::select(fd + 1, &readable, nullptr, nullptr, timeoutMs == -2 ? nullptr : &limit);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) RaiseLastError();
    return ready > 0 && FD_ISSET(fd, &readable);
  }

  TReceiveResult ReceiveFrom(TNativeSocket socket, std::span<std::uint8_t> buffer, TIPVersion) override {
    if (IsDatagramV4(socket)) return ReceiveWithIPv4Header(static_cast<int>(socket), buffer);
    TReceivedMessage message(static_cast<int>(socket), buffer);
    return message.Result(message.Count());
  }

  TReceiveResult ReceiveWithControl(TNativeSocket socket, std::span<std::uint8_t> buffer,
                                    TPacketInfo& info) override {
    TReceivedMessage message(static_cast<int>(socket), buffer);
    message.ForEachControl<in6_pktinfo>(IPPROTO_IPV6, [&info](int type, const in6_pktinfo& packet) {
      if (type != IPV6_PKTINFO) return;
      info.ToAddress = FormatIPv6(std::span<const std::uint8_t, 16>(packet.ipi6_addr.s6_addr, 16));
      info.ToInterface = static_cast<std::int32_t>(packet.ipi6_ifindex);
    });
    message.ForEachControl<int>(IPPROTO_IPV6, [&info](int type, int hops) {
      if (type == IPV6_HOPLIMIT) info.HopLimit = static_cast<std::uint8_t>(hops);
    });
    return message.Result(message.Count());
  }

  std::int32_t SendTo(TNativeSocket socket, std::span<const std::uint8_t> address, std::uint16_t port,
                      TIPVersion version, std::span<const std::uint8_t> bytes) override {
    sockaddr_storage to{};
    socklen_t length = 0;
    if (version == ivIPv4) {
      auto& a = reinterpret_cast<sockaddr_in&>(to);
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      std::memcpy(&a.sin_addr, address.data(), 4);
      length = sizeof a;
    } else {
      auto& a = reinterpret_cast<sockaddr_in6&>(to);
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      std::memcpy(a.sin6_addr.s6_addr, address.data(), 16);
      length = sizeof a;
    }
    const auto sent = ::sendto(static_cast<int>(socket), bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), length);
    if (sent < 0) RaiseLastError();
    return static_cast<std::int32_t>(sent);
  }

  std::string ResolveName(const std::string& host, TIPVersion version) override {
    addrinfo hints{};
    hints.ai_family = Family(version);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    const int savedErrno = errno;
    if (result != 0) RaiseSocketError(TranslateLookupError(result, savedErrno));
    std::string text;
    std::int32_t port = 0;
    if (list != nullptr && list->ai_addr != nullptr) {
      sockaddr_storage address{};
      std::memcpy(&address, list->ai_addr, std::min<std::size_t>(list->ai_addrlen, sizeof address));
      text = AddressText(address, port);
    }
    ::freeaddrinfo(list);
    if (text.empty()) RaiseSocketError(SocketErrors::HostNotFound);
    return text;
  }

  TIPv6Bytes QueryRouteSource(TNativeSocket, const TIPv6Bytes& destination, std::uint16_t port) override {
    // Connecting a datagram socket picks the route and its source address without
    // sending anything.
    const int probe = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (probe < 0) RaiseLastError();
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    // Port 0 cannot be connected to; the route does not depend on the port.
    to.sin6_port = htons(port == 0 ? 9 : port);
    std::memcpy(to.sin6_addr.s6_addr, destination.data(), 16);
    sockaddr_in6 local{};
    socklen_t length = sizeof local;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      const int error = errno;
      ::close(probe);
      RaiseSocketError(TranslateError(error));
    }
    ::close(probe);
    TIPv6Bytes source{};
    std::memcpy(source.data(), local.sin6_addr.s6_addr, 16);
    return source;
  }

 private:
  bool IsDatagramV4(TNativeSocket socket) {
    std::lock_guard guard(FLock);
    return FDatagramV4.contains(static_cast<int>(socket));
  }

  std::mutex FLock;
  // IPv4 datagram sockets standing in for raw ones; their receives get a header. IPv6
  // needs no note: both kinds deliver the message alone.
  std::unordered_set<int> FDatagramV4;
};

}  // namespace

std::unique_ptr<TSocketApi> CreateSystemSocketApi() { return std::make_unique<TPosixSocketApi>(); }

}  // namespace kvarza
