// TRawBase: a non-visual component that owns one raw socket, sends whole datagrams of one
// IP protocol to a host and receives whole datagrams with a time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raw/IPVersion.h"
#include "raw/NetComponent.h"
#include "raw/PacketInfo.h"
#include "raw/SocketHandle.h"
#include "rtl/Bytes.h"

namespace kvarza {

class TRawBase : public TNetComponent {
 public:
  static constexpr int SockRaw = 3;

  explicit TRawBase(TComponent* owner = nullptr);
  ~TRawBase() override;

  const std::string& Host() const noexcept { return FHost; }
  virtual void SetHost(const std::string& host) { FHost = host; }
  std::int32_t Port() const noexcept { return FPort; }
  void SetPort(std::int32_t port) noexcept { FPort = port; }
  std::int32_t ReceiveTimeout() const noexcept { return FReceiveTimeout; }
  void SetReceiveTimeout(std::int32_t timeoutMs) noexcept { FReceiveTimeout = timeoutMs; }
  std::int32_t Protocol() const noexcept { return FProtocol; }
  void SetProtocol(std::int32_t protocol) noexcept { FProtocol = protocol; }
  std::int32_t ProtocolIPv6() const noexcept { return FProtocolIPv6; }
  void SetProtocolIPv6(std::int32_t protocol) noexcept { FProtocolIPv6 = protocol; }
  // An open socket keeps its version until it is closed and opened again.
  TIPVersion IPVersion() const noexcept { return FIPVersion; }
  void SetIPVersion(TIPVersion version) noexcept { FIPVersion = version; }
  std::int32_t Ttl() const noexcept { return FTtl; }

  TSocketHandle& RawSocket() noexcept { return *FRawSocket; }
  const TPacketInfo& LastPacketInfo() const noexcept { return *FLastPacketInfo; }

  // The raw socket, opened and configured on first use. An open socket is returned as it
  // is; if an option fails, the socket stays open without the options after it.
  TSocketHandle& EnsureSocket();
  // Receives one datagram into the start of buffer, waiting up to timeoutMs (a negative
  // value means ReceiveTimeout). Returns its length, or 0 when none came in time. An empty
  // buffer returns 0 at once without a socket.
  std::int32_t ReceivePacket(TBytes& buffer, std::int32_t timeoutMs);

  // The text forms send one byte per character, no terminator; the forms without host
  // and port send to Host and Port.
  void SendPacket(const std::string& text);
  virtual void SendPacket(TBytes& bytes);
  void SendPacket(const std::string& host, std::int32_t port, const std::string& text);
  virtual void SendPacket(const std::string& host, std::int32_t port, TBytes& bytes);

 protected:
  TPacketInfo& MutableLastPacketInfo() noexcept { return *FLastPacketInfo; }

 private:
  std::unique_ptr<TSocketHandle> FRawSocket;
  std::string FHost;
  std::int32_t FPort = 0;
  std::int32_t FReceiveTimeout = 0;
  std::int32_t FProtocol = 255;
  std::int32_t FProtocolIPv6 = 0;
  TIPVersion FIPVersion = ivIPv4;
  std::int32_t FTtl = 128;
  std::unique_ptr<TPacketInfo> FLastPacketInfo;
};

}  // namespace kvarza
