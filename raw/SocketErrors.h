// Socket error codes as the user sees them (the Winsock numbering on every system),
// their texts and the exception built from them.
#pragma once

#include <string>

namespace kvarza {

namespace SocketErrors {
constexpr int Interrupted = 10004;
constexpr int AccessDenied = 10013;
constexpr int InvalidArgument = 10022;
constexpr int WouldBlock = 10035;
constexpr int NotASocket = 10038;
constexpr int MessageTooLong = 10040;
constexpr int ProtocolNotSupported = 10043;
constexpr int AddressFamilyNotSupported = 10047;
constexpr int NetworkUnreachable = 10051;
constexpr int HostUnreachable = 10065;
constexpr int NotInitialised = 10093;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int NoRecovery = 11003;
constexpr int NoData = 11004;
}  // namespace SocketErrors

// The text for a code; empty for a code without one.
std::string SocketErrorText(int code);
// "Socket Error # <code>\r\n<text>".
std::string SocketErrorMessage(int code);
// Raises ENotASocket for 10038 and ESocketError for every other code.
[[noreturn]] void RaiseSocketError(int code);

}  // namespace kvarza
