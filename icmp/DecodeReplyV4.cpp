// The IPv4 reply decoder. The raw socket delivers the IPv4 header in front of the ICMP
// message, which starts at S, the header length.
#include "icmp/CustomIcmpClient.h"
#include "icmp/IcmpMessages.h"
#include "raw/Address.h"
#include "raw/Struct.h"
#include "rtl/System.h"

namespace kvarza {

namespace {

constexpr std::int32_t TtlAt = 8;
constexpr std::int32_t SourceAt = 12;
constexpr std::int32_t TargetAt = 16;

std::string DottedAt(const TBytes& bytes, std::int32_t index) {
  const TIPv4Bytes address{bytes.At(index), bytes.At(index + 1), bytes.At(index + 2), bytes.At(index + 3)};
  return FormatIPv4(address);
}

}  // namespace

bool TCustomIcmpClient::DecodeReplyV4(std::uint32_t receivedCount, TReplyStatus& status) {
  const std::int32_t s = (FReplyBytes.At(0) & 0x0F) * 4;
  if (receivedCount < static_cast<std::uint32_t>(s) + 8) throw EIcmpException("Not enough bytes received");

  TICMPHdr header;
  std::int32_t index = s;
  header.LoadFromBytes(FReplyBytes, index);

  const auto kind = IcmpKindV4(header.TypeByte);
  if (!kind) throw EIcmpException("Non-echo type response received");
  status.StatusKind = *kind;
  if (*kind == rkEcho) FEchoData = FReplyBytes.ToText(s + 8);

  // An echo carries its sequence number and stamp in its own header; an error message
  // quotes our request behind its 8-byte header.
  const std::int32_t sequenceAt = *kind == rkEcho ? s + 6 : s + 14;
  const std::int32_t stampAt = *kind == rkEcho ? s + 8 : s + 16;
  // A datagram that ends before those positions cannot answer the request; what the
  // buffer holds behind it is left from an earlier receive.
  if (receivedCount < static_cast<std::uint32_t>(stampAt) + 4) return false;
  const auto sequence = FReplyBytes.LoadLE16(sequenceAt);
  const auto elapsed = TickDifference(FReplyBytes.LoadLE32(stampAt), TickCount());
  if (sequence != FSequenceCounter) return false;

  status.ByteCount = receivedCount;
  status.SourceAddress = DottedAt(FReplyBytes, SourceAt);
  status.TargetAddress = DottedAt(FReplyBytes, TargetAt);
  status.IcmpType = header.TypeByte;
  status.IcmpCode = header.CodeByte;
  status.SequenceNumber = sequence;
  status.RoundTripMs = elapsed;
  status.ReplyTtl = FReplyBytes.At(TtlAt);
  if (*kind == rkRedirect) status.RedirectAddress = DottedAt(header.HeaderUnion.UnionBytes(), 0);
  if (auto message = IcmpMessageV4(header.TypeByte, header.CodeByte)) status.StatusMessage = std::move(*message);
  return true;
}

}  // namespace kvarza
