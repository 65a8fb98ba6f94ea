// The IPv6 reply decoder. The raw socket delivers the ICMPv6 message alone; addresses and
// hop limit come from the control messages of the receive (LastPacketInfo).
#include "icmp/CustomIcmpClient.h"
#include "icmp/IcmpMessages.h"
#include "raw/Struct.h"
#include "rtl/System.h"

namespace kvarza {

bool TCustomIcmpClient::DecodeReplyV6(std::uint32_t receivedCount, TReplyStatus& status) {
  // Shorter than a header: nothing to classify, and it cannot be the answer.
  if (receivedCount < static_cast<std::uint32_t>(Ticmp6_hdr::WireSize)) return false;

  Ticmp6_hdr header;
  std::int32_t index = 0;
  header.LoadFromBytes(FReplyBytes, index);
  if (const auto kind = IcmpKindV6(header.TypeByte)) status.StatusKind = *kind;
  status.IcmpType = header.TypeByte;
  status.IcmpCode = header.CodeByte;

  // An error message quotes our request behind its own header; read that quoted header.
  const bool isError = header.TypeByte < 128;
  Ticmp6_hdr quoted;
  const std::int32_t stampAt = isError ? 16 : 8;
  // The positions read must lie inside what this receive delivered; the buffer behind it
  // holds an earlier receive's bytes.
  if (receivedCount < static_cast<std::uint32_t>(stampAt) + 4) return false;
  if (isError) quoted.LoadFromBytes(FReplyBytes, index);
  const auto sequence = (isError ? quoted : header).DataUnion.WordAt(1);
  const auto elapsed = TickDifference(FReplyBytes.LoadLE32(stampAt), TickCount());
  if (sequence != FSequenceCounter) return false;

  const auto& info = LastPacketInfo();
  status.ByteCount = receivedCount;
  status.SequenceNumber = sequence;
  status.RoundTripMs = elapsed;
  status.ReplyTtl = info.HopLimit;
  status.SourceAddress = info.FromAddress;
  status.TargetAddress = info.ToAddress;
  // MTU or pointer: the four bytes in network order, shown as a signed number.
  const auto value = static_cast<std::int32_t>(header.DataUnion.UnionBytes().LoadBE32(0));
  if (auto message = IcmpMessageV6(header.TypeByte, header.CodeByte, value)) status.StatusMessage = std::move(*message);
  return true;
}

}  // namespace kvarza
