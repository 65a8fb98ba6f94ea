// A socket in name only, for a user whom Windows refuses raw sockets: each echo request
// goes through the system's ICMP echo service, and each outcome comes back as the
// datagram a raw socket would have delivered (on IPv4 with the IP header in front), so
// that the decoders, the wait and the report above stay the ones of the raw path.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "raw/PacketInfo.h"
#include "raw/SocketApi.h"
#include "raw/winsock/IcmpService.h"

namespace kvarza::winsock {

// How long the service waits for one reply. The socket cannot know the caller's wait, so
// the service waits longer than anyone would; the socket's close ends the echo early.
constexpr DWORD ServiceTimeoutMs = 60000;
// Echoes under way on one socket at a time; more is refused with 10055.
constexpr std::size_t MaxEchoesUnderWay = 32;

// One echo handed to the service, with the buffer it writes into until its event is set.
struct TServiceEcho {
  TServiceEcho();
  ~TServiceEcho();
  TServiceEcho(const TServiceEcho&) = delete;
  TServiceEcho& operator=(const TServiceEcho&) = delete;

  bool Finished() const noexcept;

  HANDLE Event = nullptr;
  bool Completed = false;             // the service finished before it returned
  std::vector<std::uint8_t> Request;  // our ICMP message as sent: an error message quotes it
  std::vector<std::uint8_t> Reply;
};

// Echoes whose socket closed before the service finished: the service may still write
// into their buffers, so they are only freed once it has. Each call frees the finished.
class TRetiredEchoes {
 public:
  ~TRetiredEchoes();
  void Add(std::unique_ptr<TServiceEcho> echo);
  void FreeFinished() noexcept;
  std::size_t Count() const noexcept { return FEchoes.size(); }

 private:
  std::vector<std::unique_ptr<TServiceEcho>> FEchoes;
};

// What the service's status stands for, on one IP version.
struct TStatusMeaning {
  enum TWhat { Echo, Message, NoAnswer, Failure } What = Failure;
  std::uint8_t IcmpType = 0;
  std::uint8_t IcmpCode = 0;
  int SocketError = 0;  // for Failure: the socket error the user sees
};
TStatusMeaning ServiceStatusMeaning(TIPVersion version, DWORD status);

class TEchoServiceSocket {
 public:
  // Takes over handle, which service opened for version.
  TEchoServiceSocket(TIcmpService& service, TRetiredEchoes& retired, TIPVersion version, HANDLE handle);
  ~TEchoServiceSocket();
  TEchoServiceSocket(const TEchoServiceSocket&) = delete;
  TEchoServiceSocket& operator=(const TEchoServiceSocket&) = delete;

  TIPVersion IPVersion() const noexcept { return FVersion; }
  void SetTtl(int ttl);

  // Hands message, our ICMP echo request as a raw socket would send it, to the service.
  // local is our address on the route to destination (the service picks the same one);
  // both are socket addresses of the socket's family. Returns the bytes taken.
  std::int32_t Send(const sockaddr_storage& destination, const sockaddr_storage& local,
                    std::span<const std::uint8_t> message);
  // As a socket's readable wait: -2 without limit, 0 a poll, another negative value 10022.
  bool WaitReadable(int timeoutMs);
  // The next datagram; on IPv6 info gets the addresses as the control messages give them.
  TReceiveResult Receive(std::span<std::uint8_t> buffer, TPacketInfo* info);

 private:
  struct TDatagram {
    std::vector<std::uint8_t> Bytes;
    std::string From;
    std::string To;
    std::int32_t Interface = 0;
    std::uint8_t HopLimit = 0;
    int SocketError = 0;
    bool Quotes = false;  // an error message: its quote may be cut to the receiver's room
  };
  struct TPending {
    std::unique_ptr<TServiceEcho> Echo;
    sockaddr_storage Local{};
  };

  void CollectFinished();
  void Deliver(TPending& pending);

  TIcmpService& FService;
  TRetiredEchoes& FRetired;
  TIPVersion FVersion;
  HANDLE FHandle;
  int FTtl = 128;
  std::deque<TPending> FPending;
  std::deque<TDatagram> FReady;
};

}  // namespace kvarza::winsock
