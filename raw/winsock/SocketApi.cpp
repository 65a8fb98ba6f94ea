// The socket library's system calls on Windows: Winsock 2, loaded at run time.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>

#include "raw/NetExceptions.h"
#include "raw/SocketApi.h"
#include "raw/SocketErrors.h"
#include "raw/winsock/EchoServiceSocket.h"
#include "raw/winsock/IcmpService.h"
#include "raw/winsock/WinsockLibrary.h"

namespace kvarza {

namespace {

using winsock::TEchoServiceSocket;
using winsock::TFunction;
using winsock::TWinsockLibrary;

// The option numbers are fixed by the Winsock interface; the names come from the SDK.
static_assert(IPPROTO_IP == 0 && IP_TTL == 4);
static_assert(IPPROTO_IPV6 == 41 && IPV6_PKTINFO == 19 && IPV6_UNICAST_HOPS == 4 && IPV6_HOPLIMIT == 21);
static_assert(AF_INET == 2 && AF_INET6 == 23 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);
static_assert(SIO_ROUTING_INTERFACE_QUERY == 0xC8000014 && SIO_GET_EXTENSION_FUNCTION_POINTER == 0xC8000006);

// The one place where system codes become the socket library's codes. Winsock codes are
// the library's own; getaddrinfo answers with them too, except for its memory failure.
int TranslateError(int code) {
  switch (code) {
    case WSA_NOT_ENOUGH_MEMORY: return 10055;
    default: return code;
  }
}

std::uint16_t NetworkOrder16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

int Family(TIPVersion version) { return version == ivIPv4 ? AF_INET : AF_INET6; }

int SocketAddressLength(TIPVersion version) {
  return version == ivIPv4 ? static_cast<int>(sizeof(sockaddr_in)) : static_cast<int>(sizeof(sockaddr_in6));
}

std::string AddressText(const sockaddr_storage& address, std::int32_t& port) {
  if (address.ss_family == AF_INET) {
    sockaddr_in a{};
    std::memcpy(&a, &address, sizeof a);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &a.sin_addr, 4);
    port = NetworkOrder16(a.sin_port);
    return FormatIPv4(std::span<const std::uint8_t, 4>(bytes, 4));
  }
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 a{};
    std::memcpy(&a, &address, sizeof a);
    std::uint8_t bytes[16];
    std::memcpy(bytes, &a.sin6_addr, 16);
    port = NetworkOrder16(a.sin6_port);
    return FormatIPv6(std::span<const std::uint8_t, 16>(bytes, 16));
  }
  port = 0;
  return {};
}

int BufferLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) RaiseSocketError(SocketErrors::InvalidArgument);
  return static_cast<int>(size);
}

class TWinsockSocketApi final : public TSocketApi {
 public:
  void StartUp() override {
    if (FStarted) return;
    const auto startUp = F<decltype(&::WSAStartup)>(TFunction::WSAStartup);
    WSADATA data{};
    if (startUp(MAKEWORD(2, 2), &data) != 0) throw EStackInitializationFailed();
    FStarted = true;
  }

  void CleanUp() noexcept override {
    if (!FStarted) return;
    FStarted = false;
    try {
      F<decltype(&::WSACleanup)>(TFunction::WSACleanup)();
    } catch (...) {
      // Nothing to report at process end.
    }
  }

  // Every x64 Windows answers IPv6 lookups from WS2_32.DLL itself; the separate IPv6
  // name-service library of the oldest 32-bit systems is not needed. Asked of the
  // library anyway, so a stripped-down system says no instead of failing later.
  bool IPv6NameServicesAvailable() override {
    return FLibrary.Exports("getaddrinfo") && FLibrary.Exports("getnameinfo") && FLibrary.Exports("freeaddrinfo");
  }

  TNativeSocket OpenSocket(TIPVersion version, int type, int protocol) override {
    const SOCKET s = F<decltype(&::socket)>(TFunction::socket)(Family(version), type, protocol);
    if (s != INVALID_SOCKET) return static_cast<TNativeSocket>(s);
    const int error = TranslateError(LastError());
    // Windows gives raw sockets to administrators only, its ICMP echo service to everyone.
    const int icmp = version == ivIPv4 ? IPPROTO_ICMP : IPPROTO_ICMPV6;
    if (error == SocketErrors::AccessDenied && type == SOCK_RAW && protocol == icmp) return OpenServiceSocket(version);
    RaiseSocketError(error);
  }

  void CloseSocket(TNativeSocket socket) noexcept override {
    if (IsServiceSocket(socket)) {
      std::lock_guard guard(FServiceLock);
      FServiceSockets.erase(socket);
      return;
    }
    try {
      F<decltype(&::shutdown)>(TFunction::shutdown)(Native(socket), SD_SEND);
      F<decltype(&::closesocket)>(TFunction::closesocket)(Native(socket));
    } catch (...) {
      // A missing function leaves nothing to close with.
    }
  }

  void SetIntOption(TNativeSocket socket, TSocketOption option, int value) override {
    int level = IPPROTO_IP;
    int name = IP_TTL;
    switch (option) {
      case TSocketOption::IpTtl: level = IPPROTO_IP; name = IP_TTL; break;
      case TSocketOption::Ipv6PacketInfo: level = IPPROTO_IPV6; name = IPV6_PKTINFO; break;
      case TSocketOption::Ipv6UnicastHops: level = IPPROTO_IPV6; name = IPV6_UNICAST_HOPS; break;
      case TSocketOption::Ipv6HopLimit: level = IPPROTO_IPV6; name = IPV6_HOPLIMIT; break;
    }
    if (auto* service = ServiceSocket(socket)) {
      // The service takes the time to live (hop limit) with each echo; it always gives
      // the addresses, and no hop limit at all.
      if (option == TSocketOption::IpTtl || option == TSocketOption::Ipv6UnicastHops) service->SetTtl(value);
      return;
    }
    const auto setOption = F<decltype(&::setsockopt)>(TFunction::setsockopt);
    if (setOption(Native(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
      RaiseLastError();
    }
  }

  bool WaitReadable(TNativeSocket socket, int timeoutMs) override {
    // Windows refuses a negative time limit with WSAEINVAL; Wine waits instead, so the
    // refusal is made here for both.
    if (timeoutMs < 0 && timeoutMs != -2) RaiseSocketError(SocketErrors::InvalidArgument);
    if (auto* service = ServiceSocket(socket)) return service->WaitReadable(timeoutMs);
    // Filled by hand: the SDK's FD_ISSET is a function of the library, which is not linked.
    fd_set readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = Native(socket);
    timeval limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    const int ready = F<decltype(&::select)>(TFunction::select)(0, &readable, nullptr, nullptr,
                                                                 timeoutMs == -2 ? nullptr : &limit);
    if (ready == SOCKET_ERROR) RaiseLastError();
    for (u_int i = 0; i < readable.fd_count && i < FD_SETSIZE; ++i) {
      if (readable.fd_array[i] == Native(socket)) return true;
    }
    return false;
  }

  TReceiveResult ReceiveFrom(TNativeSocket socket, std::span<std::uint8_t> buffer, TIPVersion version) override {
    if (auto* service = ServiceSocket(socket)) return service->Receive(buffer, nullptr);
    sockaddr_storage from{};
    int fromLength = SocketAddressLength(version);
    const int count = F<decltype(&::recvfrom)>(TFunction::recvfrom)(
        Native(socket), reinterpret_cast<char*>(buffer.data()), BufferLength(buffer.size()), 0,
        reinterpret_cast<sockaddr*>(&from), &fromLength);
    TReceiveResult result;
    if (count == SOCKET_ERROR) {
      const int error = LastError();
      // A datagram longer than the buffer: Winsock fills the buffer and the sender, and
      // reports the rest as lost.
      if (error != WSAEMSGSIZE) RaiseSocketError(TranslateError(error));
      result.ByteCount = static_cast<std::int32_t>(buffer.size());
      result.Truncated = true;
    } else {
      result.ByteCount = count;
    }
    result.FromAddress = AddressText(from, result.FromPort);
    return result;
  }

  TReceiveResult ReceiveWithControl(TNativeSocket socket, std::span<std::uint8_t> buffer,
                                    TPacketInfo& info) override {
    if (auto* service = ServiceSocket(socket)) return service->Receive(buffer, &info);
    const LPFN_WSARECVMSG receiveMessage = ReceiveMessageFunction(socket);
    if (receiveMessage == nullptr) return ReceiveFrom(socket, buffer, ivIPv6);

    sockaddr_storage from{};
    // Room for both control messages whatever the data length.
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN6_PKTINFO)) + WSA_CMSG_SPACE(sizeof(INT)) + 64]{};
    WSABUF data{};
    data.len = static_cast<ULONG>(BufferLength(buffer.size()));
    data.buf = reinterpret_cast<char*>(buffer.data());
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&from);
    message.namelen = static_cast<int>(sizeof(sockaddr_in6));
    message.lpBuffers = &data;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = sizeof control;
    DWORD count = 0;
    TReceiveResult result;
    if (receiveMessage(Native(socket), &message, &count, nullptr, nullptr) == SOCKET_ERROR) {
      const int error = LastError();
      if (error != WSAEMSGSIZE) RaiseSocketError(TranslateError(error));
      count = static_cast<DWORD>(buffer.size());
      result.Truncated = true;
    }
    if ((message.dwFlags & MSG_TRUNC) != 0) result.Truncated = true;
    ReadControlMessages(message, info);
    result.ByteCount = static_cast<std::int32_t>(count);
    result.FromAddress = AddressText(from, result.FromPort);
    return result;
  }

  std::int32_t SendTo(TNativeSocket socket, std::span<const std::uint8_t> address, std::uint16_t port,
                      TIPVersion version, std::span<const std::uint8_t> bytes) override {
    sockaddr_storage to{};
    if (version == ivIPv4) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = NetworkOrder16(port);
      std::memcpy(&a.sin_addr, address.data(), 4);
      std::memcpy(&to, &a, sizeof a);
    } else {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = NetworkOrder16(port);
      std::memcpy(&a.sin6_addr, address.data(), 16);
      std::memcpy(&to, &a, sizeof a);
    }
    if (auto* service = ServiceSocket(socket)) return service->Send(to, LocalAddressTowards(to), bytes);
    const int sent = F<decltype(&::sendto)>(TFunction::sendto)(
        Native(socket), reinterpret_cast<const char*>(bytes.data()), BufferLength(bytes.size()), 0,
        reinterpret_cast<const sockaddr*>(&to), SocketAddressLength(version));
    if (sent == SOCKET_ERROR) RaiseLastError();
    return sent;
  }

  // Both versions through getaddrinfo, as on Linux: one path, the same answers, and
  // unlike gethostbyname it keeps no per-thread result.
  std::string ResolveName(const std::string& host, TIPVersion version) override {
    addrinfo hints{};
    hints.ai_family = Family(version);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const auto lookUp = F<decltype(&::getaddrinfo)>(TFunction::getaddrinfo);
    const auto release = F<decltype(&::freeaddrinfo)>(TFunction::freeaddrinfo);
    const int result = lookUp(host.c_str(), nullptr, &hints, &list);
    if (result != 0) {
      if (list != nullptr) release(list);
      RaiseSocketError(TranslateError(result));
    }
    std::string text;
    std::int32_t port = 0;
    if (list != nullptr && list->ai_addr != nullptr && list->ai_addrlen > 0) {
      sockaddr_storage address{};
      std::memcpy(&address, list->ai_addr, std::min<std::size_t>(list->ai_addrlen, sizeof address));
      text = AddressText(address, port);
    }
    release(list);
    if (text.empty()) RaiseSocketError(SocketErrors::HostNotFound);
    return text;
  }

  TIPv6Bytes QueryRouteSource(TNativeSocket socket, const TIPv6Bytes& destination, std::uint16_t port) override {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = NetworkOrder16(port);
    std::memcpy(&to.sin6_addr, destination.data(), 16);
    if (IsServiceSocket(socket)) {
      sockaddr_storage target{};
      std::memcpy(&target, &to, sizeof to);
      const sockaddr_storage local = LocalAddressTowards(target);
      sockaddr_in6 source{};
      std::memcpy(&source, &local, sizeof source);
      TIPv6Bytes bytes{};
      std::memcpy(bytes.data(), &source.sin6_addr, 16);
      return bytes;
    }
    std::uint8_t local[128]{};
    DWORD returned = 0;
    if (F<decltype(&::WSAIoctl)>(TFunction::WSAIoctl)(Native(socket), SIO_ROUTING_INTERFACE_QUERY, &to, sizeof to,
                                                     local, sizeof local, &returned, nullptr,
                                                     nullptr) == SOCKET_ERROR) {
      RaiseLastError();
    }
    TIPv6Bytes source{};
    // The address field of the returned IPv6 socket address.
    std::memcpy(source.data(), local + 8, 16);
    return source;
  }

 private:
  template <typename Fn>
  Fn F(TFunction which) {
    return FLibrary.Function<Fn>(which);
  }

  static SOCKET Native(TNativeSocket socket) { return static_cast<SOCKET>(socket); }

  int LastError() { return F<decltype(&::WSAGetLastError)>(TFunction::WSAGetLastError)(); }

  [[noreturn]] void RaiseLastError() { RaiseSocketError(TranslateError(LastError())); }

  // A socket of the echo service: numbered by its object's address with the lowest bit
  // set, which no Winsock socket (a handle, a multiple of four) can carry.
  TNativeSocket OpenServiceSocket(TIPVersion version) {
    if (!FService) FService = winsock::CreateSystemIcmpService();
    const HANDLE handle = FService->Open(version);
    // No service, or none for this version: the user sees why the raw socket was refused.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) RaiseSocketError(SocketErrors::AccessDenied);
    auto service = std::make_unique<TEchoServiceSocket>(*FService, FRetired, version, handle);
    const auto number = static_cast<TNativeSocket>(reinterpret_cast<std::intptr_t>(service.get()) | 1);
    std::lock_guard guard(FServiceLock);
    FServiceSockets.emplace(number, std::move(service));
    return number;
  }

  static bool IsServiceSocket(TNativeSocket socket) { return (socket & 1) != 0 && socket != InvalidNativeSocket; }

  TEchoServiceSocket* ServiceSocket(TNativeSocket socket) {
    if (!IsServiceSocket(socket)) return nullptr;
    std::lock_guard guard(FServiceLock);
    const auto found = FServiceSockets.find(socket);
    // An odd number that is not ours is no socket at all.
    if (found == FServiceSockets.end()) RaiseSocketError(SocketErrors::NotASocket);
    return found->second.get();
  }

  // Our address on the route to a destination, as the system would send from it: a UDP
  // socket connected there (nothing is sent) tells, and fails as a raw send would when
  // there is no route.
  sockaddr_storage LocalAddressTowards(const sockaddr_storage& destination) {
    const int family = destination.ss_family;
    const SOCKET probe = F<decltype(&::socket)>(TFunction::socket)(family, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET) RaiseLastError();
    sockaddr_storage target = destination;
    // Any port but 0, which connect refuses.
    if (family == AF_INET)
      reinterpret_cast<sockaddr_in&>(target).sin_port = NetworkOrder16(9);
    else
      reinterpret_cast<sockaddr_in6&>(target).sin6_port = NetworkOrder16(9);
    const int length = family == AF_INET ? static_cast<int>(sizeof(sockaddr_in)) : static_cast<int>(sizeof(sockaddr_in6));
    sockaddr_storage local{};
    int localLength = static_cast<int>(sizeof local);
    int error = 0;
    if (F<decltype(&::connect)>(TFunction::connect)(probe, reinterpret_cast<const sockaddr*>(&target), length) != 0 ||
        F<decltype(&::getsockname)>(TFunction::getsockname)(probe, reinterpret_cast<sockaddr*>(&local),
                                                             &localLength) != 0) {
      error = LastError();
    }
    F<decltype(&::closesocket)>(TFunction::closesocket)(probe);
    if (error != 0) RaiseSocketError(TranslateError(error));
    return local;
  }

  // The receive with control data is an extension of the socket's provider. A provider
  // without it answers WSAEINVAL or WSAEOPNOTSUPP; then the plain receive serves
  // (nullptr). Any other failure is the receive's.
  LPFN_WSARECVMSG ReceiveMessageFunction(TNativeSocket socket) {
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    if (F<decltype(&::WSAIoctl)>(TFunction::WSAIoctl)(Native(socket), SIO_GET_EXTENSION_FUNCTION_POINTER, &id,
                                                     sizeof id, &function, sizeof function, &returned, nullptr,
                                                     nullptr) == SOCKET_ERROR) {
      const int error = LastError();
      if (error == WSAEINVAL || error == WSAEOPNOTSUPP) return nullptr;
      RaiseSocketError(TranslateError(error));
    }
    return function;
  }

  // Visits every control message; its level is not looked at, its type decides.
  static void ReadControlMessages(WSAMSG& message, TPacketInfo& info) {
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr; c = WSA_CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_type == IPV6_PKTINFO && c->cmsg_len >= WSA_CMSG_LEN(sizeof(IN6_PKTINFO))) {
        IN6_PKTINFO packet{};
        std::memcpy(&packet, WSA_CMSG_DATA(c), sizeof packet);
        std::uint8_t address[16];
        std::memcpy(address, &packet.ipi6_addr, 16);
        info.ToAddress = FormatIPv6(std::span<const std::uint8_t, 16>(address, 16));
        info.ToInterface = static_cast<std::int32_t>(packet.ipi6_ifindex);
      } else if (c->cmsg_type == IPV6_HOPLIMIT && c->cmsg_len >= WSA_CMSG_LEN(1)) {
        info.HopLimit = *WSA_CMSG_DATA(c);
      }
    }
  }

  TWinsockLibrary FLibrary;
  bool FStarted = false;
  // Declared in this order so that the sockets go first, then the echoes they left, and
  // the service they used last.
  std::unique_ptr<winsock::TIcmpService> FService;
  winsock::TRetiredEchoes FRetired;
  std::mutex FServiceLock;
  std::map<TNativeSocket, std::unique_ptr<TEchoServiceSocket>> FServiceSockets;
};

}  // namespace

std::unique_ptr<TSocketApi> CreateSystemSocketApi() { return std::make_unique<TWinsockSocketApi>(); }

}  // namespace kvarza
