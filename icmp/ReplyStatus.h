// The outcome of one echo: the decoded packet that answered the request, or a time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/Component.h"

namespace kvarza {

// Stored and compared as numbers, so the ordinals are fixed; there is no 9.
enum TReplyStatusKind : std::uint8_t {
  rkEcho = 0,
  rkError = 1,
  rkTimedOut = 2,
  rkUnreachable = 3,
  rkTtlExpired = 4,
  rkTooBig = 5,
  rkParamProblem = 6,
  rkConversionFailed = 7,
  rkSecurityFailed = 8,
  rkRedirect = 10,
  rkTimestamp = 11,
  rkInfoRequest = 12,
  rkMaskRequest = 13,
  rkTraceroute = 14,
  rkMobileRegistration = 15,
  rkMobileRedirect = 16,
  rkWhereAreYou = 17,
  rkIAmHere = 18,
};

// The kind's name as written in code ("rkEcho").
const char* ReplyStatusKindName(TReplyStatusKind kind) noexcept;

// A bag of fields, never cleared between pings: each outcome writes its own fields and
// every other field keeps what an earlier ping left in it.
class TReplyStatus {
 public:
  std::uint32_t ByteCount = 0;
  std::string SourceAddress;
  std::string TargetAddress;
  std::uint8_t IcmpType = 0;
  std::uint8_t IcmpCode = 0;
  std::uint16_t SequenceNumber = 0;
  std::uint32_t RoundTripMs = 0;
  std::uint8_t ReplyTtl = 0;
  TReplyStatusKind StatusKind = rkEcho;
  std::string StatusMessage;
  std::string RedirectAddress;
};

// The reply event: the client that pinged and its own record, valid during the call.
using TOnReplyEvent = std::function<void(TComponent& ASender, const TReplyStatus& AReplyStatus)>;

}  // namespace kvarza
