// One decoder call on a prepared receive buffer, with everything it produced, so that two
// calls can be compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "FuzzInput.h"
#include "ScriptedSocketApi.h"
#include "rtl/Exception.h"

namespace kvarza::fuzz {

enum class TDecoded { Answered, NotAnswered, Raised };

struct TDecoderOutcome {
  TDecoded Result = TDecoded::Raised;
  std::string Raised;  // the class of the exception, when one came
  TReplyStatus Status;
  std::string EchoData;
};

// What one receive into a buffer of bufferLength bytes delivers of datagram.
inline std::uint32_t ReceivedCount(const std::vector<std::uint8_t>& datagram, std::int32_t bufferLength) {
  return static_cast<std::uint32_t>(std::min(datagram.size(), static_cast<std::size_t>(bufferLength)));
}

// The datagram fills the first bytes of a buffer of bufferLength bytes; the rest holds
// stale, the bytes an earlier receive left behind. Any exception other than the run
// time's own escapes and is reported by the fuzzer as a finding.
template <class Decode>
TDecoderOutcome RunDecoder(kvarza::testing::TTestIcmpClient& client, std::int32_t bufferLength,
                           const std::vector<std::uint8_t>& datagram, std::uint32_t receivedCount,
                           std::uint8_t stale, Decode decode) {
  auto& buffer = client.MutableReplyBytes();
  buffer.SetLength(0);
  buffer.SetLength(bufferLength);
  buffer.Fill(0, bufferLength, stale);
  buffer.StoreBytes(0, std::span(datagram).first(receivedCount));

  TDecoderOutcome out;
  out.Status = MarkedStatus();
  try {
    out.Result = decode(receivedCount, out.Status) ? TDecoded::Answered : TDecoded::NotAnswered;
  } catch (const Exception& e) {
    out.Result = TDecoded::Raised;
    out.Raised = e.ClassName();
  }
  out.EchoData = client.EchoData();
  return out;
}

// A decoding that does not answer leaves the record as it was, but for the kind and, when
// classifiedToo, the type and code it read.
inline bool ChangesOnlyTheClassification(const TDecoderOutcome& out, bool classifiedToo) {
  const auto marked = MarkedStatus();
  auto status = out.Status;
  status.StatusKind = marked.StatusKind;
  if (classifiedToo) {
    status.IcmpType = marked.IcmpType;
    status.IcmpCode = marked.IcmpCode;
  }
  return SameStatus(status, marked) && out.Status.StatusKind != rkTimedOut;
}

inline bool SameOutcome(const TDecoderOutcome& a, const TDecoderOutcome& b) {
  return a.Result == b.Result && a.Raised == b.Raised && SameStatus(a.Status, b.Status);
}

}  // namespace kvarza::fuzz
