/*
 * Wraps one native socket, and every call on it goes through the process stack's TSocketApi.
 * ReleaseSocket closes under the lock and skips the system close when no stack exists, but still
 * marks the handle closed. SendDatagram needs address text that is already a literal of the given
 * version and checks the port. It turns a too-long send into EPackageSizeTooBig and a short byte
 * count into ENotAllBytesSent.
 */
#include "raw/SocketHandle.h"

#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"
#include "raw/SocketStack.h"

namespace kvarza {

void TSocketHandle::OpenSocket(int type, int protocol) {
  ReleaseSocket();
  FHandle = TSocketStack::Instance().Api().OpenSocket(FIPVersion, type, protocol);
}

void TSocketHandle::ReleaseSocket() noexcept {
  std::lock_guard guard(FLock);
  if (FHandle == InvalidNativeSocket) return;
  if (TSocketStack::Exists()) TSocketStack::Instance().Api().CloseSocket(FHandle);
  FHandle = InvalidNativeSocket;
}

bool TSocketHandle::WaitReadable(std::int32_t timeoutMs) {
  if (!HandleAllocated()) throw EConnClosedGracefully();
  return TSocketStack::Instance().Api().WaitReadable(FHandle, timeoutMs);
}

TReceiveResult TSocketHandle::ReceiveDatagram(std::span<std::uint8_t> buffer, TIPVersion version) {
  auto result = TSocketStack::Instance().Api().ReceiveFrom(FHandle, buffer, version);
  // The bytes that fit stay in buffer, but the caller gets the error instead of a count.
  if (result.Truncated) RaiseSocketError(SocketErrors::MessageTooLong);
  return result;
}

void TSocketHandle::SendDatagram(const std::string& address, std::int32_t port, TIPVersion version,
                                 std::span<const std::uint8_t> bytes) {
  if (port < 0 || port > 65535) throw ERangeError();
  std::span<const std::uint8_t> target;
  // v4 and v6 live outside the switch, so target still points at them when SendTo runs.
  TIPv4Bytes v4{};
  TIPv6Bytes v6{};
  switch (version) {
    case ivIPv4: {
      const auto parsed = ParseIPv4Literal(address);
      if (!parsed) RaiseSocketError(SocketErrors::InvalidArgument);
      v4 = *parsed;
      target = v4;
      break;
    }
    case ivIPv6: {
      const auto parsed = ParseIPv6Literal(address);
      if (!parsed) RaiseSocketError(SocketErrors::InvalidArgument);
      v6 = *parsed;
      target = v6;
      break;
    }
    default:
      throw EIPVersionUnsupported();
  }
  std::int32_t sent = 0;
  try {
    sent = TSocketStack::Instance().Api().SendTo(FHandle, target, static_cast<std::uint16_t>(port),
                                                 version, bytes);
  } catch (const ESocketError& e) {
    if (e.SocketErrorCode() == SocketErrors::MessageTooLong) throw EPackageSizeTooBig();
    throw;
  }
  // A send the system took only in part still raises, even though some bytes were handed over.
  if (sent != static_cast<std::int32_t>(bytes.size())) throw ENotAllBytesSent();
}

}  // namespace kvarza
