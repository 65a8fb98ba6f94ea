#include "raw/winsock/EchoServiceSocket.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "raw/Address.h"
#include "raw/Checksum.h"
#include "raw/SocketErrors.h"

namespace kvarza::winsock {

namespace {

constexpr std::size_t IcmpHeaderSize = 8;
constexpr std::size_t IPv4HeaderSize = 20;
constexpr std::uint8_t EchoRequestV4 = 8;
constexpr std::uint8_t EchoReplyV4 = 0;
constexpr std::uint8_t EchoRequestV6 = 128;
constexpr std::uint8_t EchoReplyV6 = 129;
// The quoted request's header and stamp: less of it cannot answer anything.
constexpr std::size_t QuoteMinimum = IcmpHeaderSize + 4;

// The service's statuses (its IP_STATUS numbers) and what each stands for.
constexpr DWORD Success = 0;
constexpr DWORD TimedOut = 11010;

struct TStatusRow {
  DWORD Status;
  TStatusMeaning Meaning;
};

constexpr TStatusMeaning Message(std::uint8_t type, std::uint8_t code) {
  return {TStatusMeaning::Message, type, code, 0};
}
constexpr TStatusMeaning Failure(int socketError) { return {TStatusMeaning::Failure, 0, 0, socketError}; }

// Statuses that report an ICMP message: the message the service received. The IPv6
// names of the shared numbers differ (11002 "no route", 11004 "prohibited", ...).
constexpr auto kMessagesV4 = std::to_array<TStatusRow>({
    {11002, Message(3, 0)},   // destination network unreachable
    {11003, Message(3, 1)},   // destination host unreachable
    {11004, Message(3, 2)},   // destination protocol unreachable
    {11005, Message(3, 3)},   // destination port unreachable
    {11009, Message(3, 4)},   // packet too big: fragmentation needed
    {11012, Message(3, 5)},   // bad route: source route failed
    {11013, Message(11, 0)},  // time to live expired in transit
    {11014, Message(11, 1)},  // time to live expired in reassembly
    {11015, Message(12, 0)},  // parameter problem
    {11016, Message(4, 0)},   // source quench
});
constexpr auto kMessagesV6 = std::to_array<TStatusRow>({
    {11002, Message(1, 0)},  // no route to destination
    {11003, Message(1, 3)},  // address unreachable
    {11004, Message(1, 1)},  // communication prohibited
    {11005, Message(1, 4)},  // port unreachable
    {11009, Message(2, 0)},  // packet too big
    {11013, Message(3, 0)},  // hop limit exceeded in transit
    {11014, Message(3, 1)},  // reassembly time exceeded
    {11015, Message(4, 0)},  // parameter problem
    {11040, Message(1, 0)},  // destination unreachable, no reason given
    {11041, Message(3, 0)},  // time exceeded, no reason given
    {11042, Message(4, 0)},  // bad header field
    {11043, Message(4, 1)},  // unrecognised next header
    {11045, Message(1, 2)},  // beyond the scope of the source address
});
// Statuses without an ICMP message: failures of the service or of the request. Each
// becomes the socket error nearest to it; anything not listed is 10050.
constexpr auto kFailures = std::to_array<TStatusRow>({
    {11001, Failure(10055)},  // reply buffer too small
    {11006, Failure(10055)},  // no resources
    {11007, Failure(10042)},  // bad option
    {11008, Failure(10050)},  // hardware error
    {11011, Failure(10022)},  // bad request
    {11012, Failure(10051)},  // bad route (IPv6: no message stands for it)
    {11017, Failure(10042)},  // option too big
    {11018, Failure(10049)},  // bad destination
    {11050, Failure(10050)},  // general failure
});
constexpr int OtherFailure = 10050;

const TStatusMeaning* Find(std::span<const TStatusRow> rows, DWORD status) {
  const auto row = std::find_if(rows.begin(), rows.end(), [status](const TStatusRow& r) { return r.Status == status; });
  return row == rows.end() ? nullptr : &row->Meaning;
}

// A refusal of the request itself: an IP status, or a system error code.
int RefusalError(TIPVersion version, DWORD error) {
  const auto meaning = ServiceStatusMeaning(version, error);
  if (meaning.What == TStatusMeaning::Failure && meaning.SocketError != OtherFailure) return meaning.SocketError;
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_NO_SYSTEM_RESOURCES: return 10055;
    case ERROR_INVALID_PARAMETER: return SocketErrors::InvalidArgument;
    case ERROR_NETWORK_UNREACHABLE: return SocketErrors::NetworkUnreachable;
    case ERROR_HOST_UNREACHABLE: return SocketErrors::HostUnreachable;
    default: return OtherFailure;
  }
}

template <typename T>
T LoadAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

void StoreBE16(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

void StoreChecksum(std::vector<std::uint8_t>& bytes, std::size_t at, std::span<const std::uint8_t> summed) {
  const auto sum = InternetChecksum(summed);
  bytes[at] = static_cast<std::uint8_t>(sum);
  bytes[at + 1] = static_cast<std::uint8_t>(sum >> 8);
}

std::span<const std::uint8_t> AddressBytes(const sockaddr_storage& address) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(&address);
  if (address.ss_family == AF_INET) return {base + offsetof(sockaddr_in, sin_addr), 4};
  return {base + offsetof(sockaddr_in6, sin6_addr), 16};
}

std::string AddressText(std::span<const std::uint8_t> address) {
  if (address.size() == 4) return FormatIPv4(std::span<const std::uint8_t, 4>(address.data(), 4));
  return FormatIPv6(std::span<const std::uint8_t, 16>(address.data(), 16));
}

// The reply record of the IPv6 service: the address block is packed (26 bytes), the
// status and round trip follow at their natural places, the echoed data behind them.
constexpr std::size_t V6AddressAt = 6;
constexpr std::size_t V6ScopeAt = 22;
constexpr std::size_t V6StatusAt = 28;
constexpr std::size_t V6RecordSize = 36;

}  // namespace

TStatusMeaning ServiceStatusMeaning(TIPVersion version, DWORD status) {
  if (status == Success) return {TStatusMeaning::Echo};
  if (status == TimedOut) return {TStatusMeaning::NoAnswer};
  if (const auto* message = Find(version == ivIPv4 ? std::span<const TStatusRow>(kMessagesV4)
                                                   : std::span<const TStatusRow>(kMessagesV6),
                                 status)) {
    return *message;
  }
  if (const auto* failure = Find(kFailures, status)) return *failure;
  return Failure(OtherFailure);
}

TServiceEcho::TServiceEcho() : Event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (Event == nullptr) RaiseSocketError(10055);
}

TServiceEcho::~TServiceEcho() { CloseHandle(Event); }

bool TServiceEcho::Finished() const noexcept {
  return Completed || WaitForSingleObject(Event, 0) == WAIT_OBJECT_0;
}

TRetiredEchoes::~TRetiredEchoes() {
  FreeFinished();
  // The service may still write into these: never freed (only at process end, when the
  // last socket user goes, can any be left).
  for (auto& echo : FEchoes) static_cast<void>(echo.release());
}

void TRetiredEchoes::Add(std::unique_ptr<TServiceEcho> echo) { FEchoes.push_back(std::move(echo)); }

void TRetiredEchoes::FreeFinished() noexcept {
  std::erase_if(FEchoes, [](const std::unique_ptr<TServiceEcho>& echo) { return echo->Finished(); });
}

TEchoServiceSocket::TEchoServiceSocket(TIcmpService& service, TRetiredEchoes& retired, TIPVersion version,
                                       HANDLE handle)
    : FService(service), FRetired(retired), FVersion(version), FHandle(handle) {}

TEchoServiceSocket::~TEchoServiceSocket() {
  // Closed first: on Windows that cancels what is still under way.
  FService.Close(FHandle);
  for (auto& pending : FPending) {
    if (!pending.Echo->Finished()) FRetired.Add(std::move(pending.Echo));
  }
}

void TEchoServiceSocket::SetTtl(int ttl) {
  if (ttl < 0 || ttl > 255) RaiseSocketError(SocketErrors::InvalidArgument);
  FTtl = ttl;
}

std::int32_t TEchoServiceSocket::Send(const sockaddr_storage& destination, const sockaddr_storage& local,
                                      std::span<const std::uint8_t> message) {
  FRetired.FreeFinished();
  // The service sends echo requests only, and builds their header itself.
  if (message.size() < IcmpHeaderSize) RaiseSocketError(SocketErrors::InvalidArgument);
  if (message[0] != (FVersion == ivIPv4 ? EchoRequestV4 : EchoRequestV6)) RaiseSocketError(10045);
  const std::size_t dataSize = message.size() - IcmpHeaderSize;
  if (dataSize > 0xFFFF) RaiseSocketError(SocketErrors::MessageTooLong);
  if (FPending.size() >= MaxEchoesUnderWay) RaiseSocketError(10055);

  auto echo = std::make_unique<TServiceEcho>();
  echo->Request.assign(message.begin(), message.end());
  // The reply record, the echoed data, an ICMP error's own 8 bytes and the status block
  // the service keeps behind them.
  const std::size_t record = FVersion == ivIPv4 ? sizeof(ICMP_ECHO_REPLY) : V6RecordSize;
  echo->Reply.assign(record + dataSize + IcmpHeaderSize + 64, 0);

  IP_OPTION_INFORMATION options{};
  options.Ttl = static_cast<UCHAR>(FTtl);
  void* data = echo->Request.data() + IcmpHeaderSize;
  const auto size = static_cast<WORD>(dataSize);
  const auto replySize = static_cast<DWORD>(echo->Reply.size());
  DWORD result = 0;
  if (FVersion == ivIPv4) {
    sockaddr_in to{};
    std::memcpy(&to, &destination, sizeof to);
    result = FService.SendEcho(FHandle, echo->Event, to, data, size, options, echo->Reply.data(), replySize,
                               ServiceTimeoutMs);
  } else {
    sockaddr_in6 from{};
    sockaddr_in6 to{};
    std::memcpy(&from, &local, sizeof from);
    std::memcpy(&to, &destination, sizeof to);
    from.sin6_port = 0;
    result = FService.SendEcho6(FHandle, echo->Event, from, to, data, size, options, echo->Reply.data(),
                                replySize, ServiceTimeoutMs);
  }
  if (result != 0) {
    echo->Completed = true;
  } else if (const DWORD error = FService.LastError(); error != ERROR_IO_PENDING) {
    RaiseSocketError(RefusalError(FVersion, error));
  }
  FPending.push_back({std::move(echo), local});
  return static_cast<std::int32_t>(message.size());
}

bool TEchoServiceSocket::WaitReadable(int timeoutMs) {
  if (timeoutMs < 0 && timeoutMs != -2) RaiseSocketError(SocketErrors::InvalidArgument);
  FRetired.FreeFinished();
  const ULONGLONG start = GetTickCount64();
  while (true) {
    CollectFinished();
    if (!FReady.empty()) return true;
    DWORD left = INFINITE;
    if (timeoutMs != -2) {
      const ULONGLONG elapsed = GetTickCount64() - start;
      if (elapsed >= static_cast<ULONGLONG>(timeoutMs)) return false;
      left = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - elapsed);
    }
    // Nothing under way: nothing can arrive, but the caller's time passes as on a socket.
    if (FPending.empty()) {
      if (left != INFINITE) Sleep(left);
      return false;
    }
    std::vector<HANDLE> events;
    for (const auto& pending : FPending) events.push_back(pending.Echo->Event);
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, left);
    if (woken == WAIT_TIMEOUT) return false;
    if (woken == WAIT_FAILED) RaiseSocketError(OtherFailure);
  }
}

// In the order the service finished them, as datagrams arrive; among those finished
// since the last look, in the order of sending.
void TEchoServiceSocket::CollectFinished() {
  for (auto pending = FPending.begin(); pending != FPending.end();) {
    if (!pending->Echo->Finished()) {
      ++pending;
      continue;
    }
    Deliver(*pending);
    pending = FPending.erase(pending);
  }
}

void TEchoServiceSocket::Deliver(TPending& pending) {
  auto& echo = *pending.Echo;
  const std::span<const std::uint8_t> reply = echo.Reply;
  const DWORD count = FService.ParseReplies(FVersion, echo.Reply.data(), static_cast<DWORD>(echo.Reply.size()));
  const bool v4 = FVersion == ivIPv4;
  const std::size_t statusAt = v4 ? offsetof(ICMP_ECHO_REPLY, Status) : V6StatusAt;
  DWORD status = LoadAt<ULONG>(reply, statusAt);
  // No reply in the buffer: the service says why.
  if (count == 0 && status == Success) status = FService.LastError();
  const auto meaning = ServiceStatusMeaning(FVersion, status);

  TDatagram datagram;
  switch (meaning.What) {
    case TStatusMeaning::NoAnswer: return;
    case TStatusMeaning::Failure:
      datagram.SocketError = meaning.SocketError;
      FReady.push_back(std::move(datagram));
      return;
    case TStatusMeaning::Echo:
    case TStatusMeaning::Message: break;
  }

  // Who answered, over how many hops, and what came back.
  std::array<std::uint8_t, 16> from{};
  std::uint8_t ttl = 0;
  std::uint8_t tos = 0;
  std::span<const std::uint8_t> data;
  if (v4) {
    std::memcpy(from.data(), reply.data() + offsetof(ICMP_ECHO_REPLY, Address), 4);
    ttl = reply[offsetof(ICMP_ECHO_REPLY, Options) + offsetof(IP_OPTION_INFORMATION, Ttl)];
    tos = reply[offsetof(ICMP_ECHO_REPLY, Options) + offsetof(IP_OPTION_INFORMATION, Tos)];
    const auto size = LoadAt<USHORT>(reply, offsetof(ICMP_ECHO_REPLY, DataSize));
    const auto at = LoadAt<std::uintptr_t>(reply, offsetof(ICMP_ECHO_REPLY, Data));
    const auto begin = reinterpret_cast<std::uintptr_t>(reply.data());
    // The service points into our own buffer; anything else is not read.
    if (size > 0 && at >= begin && at - begin <= reply.size() && size <= reply.size() - (at - begin)) {
      data = reply.subspan(at - begin, size);
    }
  } else {
    std::memcpy(from.data(), reply.data() + V6AddressAt, 16);
    // The record gives no hop limit, and no length: the echo brings back what was sent.
    data = reply.subspan(V6RecordSize, std::min(echo.Request.size() - IcmpHeaderSize, reply.size() - V6RecordSize));
  }
  const auto local = AddressBytes(pending.Local);
  const std::span<const std::uint8_t> source(from.data(), v4 ? 4 : 16);
  datagram.From = AddressText(source);
  datagram.To = AddressText(local);
  if (!v4) datagram.Interface = static_cast<std::int32_t>(LoadAt<ULONG>(reply, V6ScopeAt));

  // The ICMP message: our own identifier and sequence number in an echo, our whole
  // request quoted behind an error message's header.
  std::vector<std::uint8_t> icmp(IcmpHeaderSize, 0);
  if (meaning.What == TStatusMeaning::Echo) {
    icmp[0] = v4 ? EchoReplyV4 : EchoReplyV6;
    std::copy_n(echo.Request.begin() + 4, 4, icmp.begin() + 4);
    icmp.insert(icmp.end(), data.begin(), data.end());
  } else {
    icmp[0] = meaning.IcmpType;
    icmp[1] = meaning.IcmpCode;
    icmp.insert(icmp.end(), echo.Request.begin(), echo.Request.end());
    datagram.Quotes = true;
  }
  if (v4) {
    datagram.Bytes.assign(IPv4HeaderSize, 0);
    datagram.Bytes[0] = 0x45;
    datagram.Bytes[1] = tos;
    datagram.Bytes[8] = ttl;
    datagram.Bytes[9] = 1;
    std::copy(source.begin(), source.end(), datagram.Bytes.begin() + 12);
    std::copy(local.begin(), local.end(), datagram.Bytes.begin() + 16);
  }
  datagram.Bytes.insert(datagram.Bytes.end(), icmp.begin(), icmp.end());
  datagram.HopLimit = v4 ? ttl : 0;
  FReady.push_back(std::move(datagram));
}

TReceiveResult TEchoServiceSocket::Receive(std::span<std::uint8_t> buffer, TPacketInfo* info) {
  FRetired.FreeFinished();
  if (FReady.empty()) CollectFinished();
  if (FReady.empty()) RaiseSocketError(SocketErrors::WouldBlock);
  TDatagram datagram = std::move(FReady.front());
  FReady.pop_front();
  if (datagram.SocketError != 0) RaiseSocketError(datagram.SocketError);

  const bool v4 = FVersion == ivIPv4;
  const std::size_t ipLength = v4 ? IPv4HeaderSize : 0;
  auto& bytes = datagram.Bytes;
  TReceiveResult result;
  // An error message quotes as much of the request as the receiver has room for, as a
  // router quotes what it chooses; an echo longer than the room is cut and flagged.
  if (bytes.size() > buffer.size()) {
    if (datagram.Quotes && buffer.size() >= ipLength + IcmpHeaderSize + QuoteMinimum)
      bytes.resize(buffer.size());
    else
      result.Truncated = true;
  }
  // Lengths and checksums as the wire has them.
  const std::span<const std::uint8_t> message = std::span<const std::uint8_t>(bytes).subspan(ipLength);
  if (v4) {
    StoreBE16(bytes, 2, bytes.size());
    StoreChecksum(bytes, ipLength + 2, message);
    StoreChecksum(bytes, 10, std::span<const std::uint8_t>(bytes).first(IPv4HeaderSize));
  } else {
    // Over the pseudo-header: source, destination, length and next header.
    std::vector<std::uint8_t> pseudo(40, 0);
    const auto from = ParseIPv6Literal(datagram.From);
    const auto to = ParseIPv6Literal(datagram.To);
    if (from) std::copy(from->begin(), from->end(), pseudo.begin());
    if (to) std::copy(to->begin(), to->end(), pseudo.begin() + 16);
    StoreBE16(pseudo, 34, message.size());
    pseudo[39] = 58;
    pseudo.insert(pseudo.end(), message.begin(), message.end());
    StoreChecksum(bytes, 2, pseudo);
  }
  const std::size_t length = std::min(bytes.size(), buffer.size());
  std::copy_n(bytes.begin(), length, buffer.begin());
  result.ByteCount = static_cast<std::int32_t>(length);
  result.FromAddress = datagram.From;
  if (info != nullptr) {
    info->FromAddress = datagram.From;
    info->FromPort = 0;
    info->ToAddress = datagram.To;
    info->ToInterface = datagram.Interface;
    info->HopLimit = datagram.HopLimit;
  }
  return result;
}

}  // namespace kvarza::winsock
