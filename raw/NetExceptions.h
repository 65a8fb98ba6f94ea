// The exception classes of the socket library.
#pragma once

#include <string>

#include "rtl/Exception.h"

namespace kvarza {

KVARZA_EXCEPTION(ENetException, Exception, "");

// A failed socket call: "Socket Error # <code>\r\n<text>".
class ESocketError : public ENetException {
 public:
  ESocketError(int code, std::string message) : ENetException(std::move(message)), FCode(code) {}
  int SocketErrorCode() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "ESocketError"; }

 private:
  int FCode;
};

class ENotASocket : public ESocketError {
 public:
  using ESocketError::ESocketError;
  const char* ClassName() const noexcept override { return "ENotASocket"; }
};

KVARZA_EXCEPTION(EIPv6Unavailable, ENetException, "IPv6 unavailable");
KVARZA_EXCEPTION(EIPVersionUnsupported, ENetException,
                 "The requested IPVersion / Address family is not supported.");
KVARZA_EXCEPTION(EPackageSizeTooBig, ENetException, "Package Size Too Big.");
KVARZA_EXCEPTION(ENotAllBytesSent, ENetException, "Not all bytes sent.");
KVARZA_EXCEPTION(EConnClosedGracefully, ENetException, "Connection Closed Gracefully.");
KVARZA_EXCEPTION(EStackInitializationFailed, ENetException, "Winsock Initialization Error.");

// The socket library could not be loaded or one of its functions is missing.
class EWinsockStubError : public ENetException {
 public:
  explicit EWinsockStubError(std::string message, int code = 0)
      : ENetException(std::move(message)), FCode(code) {}
  int ErrorCode() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "EWinsockStubError"; }

 private:
  int FCode;
};

}  // namespace kvarza
