/*
 * Runs the raw socket component. EnsureSocket opens the socket on first use and sets the options
 * of the chosen IP version. Receives wait until the socket is readable before reading. Each send
 * overload ends in the host-and-port form. IPv4 receives record only the sender's address and
 * port, while IPv6 receives go through the stack so that control messages can fill the rest of the
 * packet info.
 */
#include "raw/RawBase.h"

#include "raw/SocketStack.h"

namespace kvarza {

TRawBase::TRawBase(TComponent* owner)
    : TNetComponent(owner),
      FRawSocket(std::make_unique<TSocketHandle>()),
      FLastPacketInfo(std::make_unique<TPacketInfo>()) {}

TRawBase::~TRawBase() = default;

TSocketHandle& TRawBase::EnsureSocket() {
  auto& socket = *FRawSocket;
  if (socket.HandleAllocated()) return socket;
  // The version is copied onto the handle only here, so a later SetIPVersion leaves an open socket
  // as it is.
  socket.SetIPVersion(FIPVersion);
  auto& stack = TSocketStack::Instance();
  if (FIPVersion == ivIPv4) {
    socket.OpenSocket(SockRaw, FProtocol);
    stack.SetIntOption(socket.Handle(), TSocketOption::IpTtl, FTtl);
  } else {
    socket.OpenSocket(SockRaw, FProtocolIPv6);
    stack.SetIntOption(socket.Handle(), TSocketOption::Ipv6PacketInfo, 1);
    stack.SetIntOption(socket.Handle(), TSocketOption::Ipv6UnicastHops, FTtl);
    stack.SetIntOption(socket.Handle(), TSocketOption::Ipv6HopLimit, 1);
  }
  return socket;
}

std::int32_t TRawBase::ReceivePacket(TBytes& buffer, std::int32_t timeoutMs) {
  if (timeoutMs < 0) timeoutMs = FReceiveTimeout;
  if (buffer.Empty()) return 0;
  auto& socket = EnsureSocket();
  if (!socket.WaitReadable(timeoutMs)) return 0;
  if (FIPVersion == ivIPv4) {
    const auto result = socket.ReceiveDatagram(buffer.MutableView(), ivIPv4);
    // These are set only after ReceiveDatagram returns, so a truncated datagram leaves the last
    // packet info as it was.
    FLastPacketInfo->FromAddress = result.FromAddress;
    FLastPacketInfo->FromPort = result.FromPort;
    return result.ByteCount;
  }
  return TSocketStack::Instance().ReceiveWithControl(socket.Handle(), buffer.MutableView(),
                                                     *FLastPacketInfo);
}

void TRawBase::SendPacket(const std::string& text) {
  auto bytes = BytesOf(text);
  SendPacket(bytes);
}

void TRawBase::SendPacket(TBytes& bytes) { SendPacket(FHost, FPort, bytes); }

void TRawBase::SendPacket(const std::string& host, std::int32_t port, const std::string& text) {
  auto bytes = BytesOf(text);
  SendPacket(host, port, bytes);
}

void TRawBase::SendPacket(const std::string& host, std::int32_t port, TBytes& bytes) {
  // A failed lookup raises before EnsureSocket, so this call never opens the socket for it.
  const auto address = TSocketStack::Instance().LookupAddress(host, FIPVersion);
  auto& socket = EnsureSocket();
  socket.SendDatagram(address, port, FIPVersion, bytes.View());
}

}  // namespace kvarza
