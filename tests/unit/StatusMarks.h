// Reply status records for tests that must see exactly which fields a decoding wrote.
#pragma once

#include <string>
#include <tuple>

#include "icmp/ReplyStatus.h"

namespace kvarza::testing {

// A record whose every field holds a value no decoder writes, so that any write shows.
inline TReplyStatus MarkedStatus() {
  TReplyStatus s;
  s.ByteCount = 0xDEADBEEF;
  s.SourceAddress = "marked-source";
  s.TargetAddress = "marked-target";
  s.IcmpType = 0xA5;
  s.IcmpCode = 0x5A;
  s.SequenceNumber = 0xBEEF;
  s.RoundTripMs = 0xFEEDFACE;
  s.ReplyTtl = 0x77;
  s.StatusKind = rkError;  // as DecodeReply leaves it before a decoder runs
  s.StatusMessage = "marked-message";
  s.RedirectAddress = "marked-redirect";
  return s;
}

// Every field, in a form that compares and prints (the kind by its name).
inline auto StatusFields(const TReplyStatus& s) {
  return std::tuple(s.ByteCount, s.SourceAddress, s.TargetAddress, unsigned{s.IcmpType}, unsigned{s.IcmpCode},
                    s.SequenceNumber, s.RoundTripMs, unsigned{s.ReplyTtl}, std::string(ReplyStatusKindName(s.StatusKind)),
                    s.StatusMessage, s.RedirectAddress);
}

inline bool SameStatus(const TReplyStatus& a, const TReplyStatus& b) { return StatusFields(a) == StatusFields(b); }

}  // namespace kvarza::testing
