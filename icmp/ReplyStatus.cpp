/*
 * Turns a reply kind into the text of its enumerator name, such as "rkTtlExpired".
 */
#include "icmp/ReplyStatus.h"

namespace kvarza {

const char* ReplyStatusKindName(TReplyStatusKind kind) noexcept {
  switch (kind) {
    case rkEcho: return "rkEcho";
    case rkError: return "rkError";
    case rkTimedOut: return "rkTimedOut";
    case rkUnreachable: return "rkUnreachable";
    case rkTtlExpired: return "rkTtlExpired";
    case rkTooBig: return "rkTooBig";
    case rkParamProblem: return "rkParamProblem";
    case rkConversionFailed: return "rkConversionFailed";
    case rkSecurityFailed: return "rkSecurityFailed";
    case rkRedirect: return "rkRedirect";
    case rkTimestamp: return "rkTimestamp";
    case rkInfoRequest: return "rkInfoRequest";
    case rkMaskRequest: return "rkMaskRequest";
    case rkTraceroute: return "rkTraceroute";
    case rkMobileRegistration: return "rkMobileRegistration";
    case rkMobileRedirect: return "rkMobileRedirect";
    case rkWhereAreYou: return "rkWhereAreYou";
    case rkIAmHere: return "rkIAmHere";
  }
  // Reached only for a number that names no enumerator, such as 9 or a cast value above 18; the
  // caller then gets an empty string rather than a null pointer.
  return "";
}

}  // namespace kvarza
