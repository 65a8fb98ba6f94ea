#include "icmp/CustomIcmpClient.h"

#include <algorithm>

#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"
#include "raw/SocketStack.h"
#include "raw/Struct.h"
#include "rtl/Checked.h"
#include "rtl/System.h"

namespace kvarza {

namespace {

constexpr std::uint8_t EchoRequestV4 = 8;
constexpr std::uint8_t EchoRequestV6 = 128;
constexpr std::int32_t ChecksumOffset = 2;
constexpr std::int32_t StampOffset = 8;
constexpr std::int32_t PayloadOffset = 12;
// Room for what the raw socket delivers in front of the ICMP message (IPv4 header) or
// beside it (IPv6).
constexpr std::int32_t ReplyRoomV4 = 20;
constexpr std::int32_t ReplyRoomV6 = 80;

}  // namespace

TCustomIcmpClient::TCustomIcmpClient(TComponent* owner)
    : TRawClient(owner), FCurrentStatus(std::make_unique<TReplyStatus>()) {
  SetProtocol(1);
  SetProtocolIPv6(58);
  SetReceiveTimeout(5000);
}

TCustomIcmpClient::~TCustomIcmpClient() = default;

std::uint32_t TCustomIcmpClient::TickCount() { return MillisecondTicks(); }
std::uint32_t TCustomIcmpClient::ProcessId() { return CurrentProcessId(); }

void TCustomIcmpClient::PingHost(const std::string& payload, std::uint16_t sequence) {
  const auto address = TSocketStack::Instance().LookupAddress(Host(), IPVersion());
  PingAddress(address, payload, sequence);
}

void TCustomIcmpClient::PingAddress(const std::string& address, const std::string& payload,
                                    std::uint16_t sequence) {
  if (sequence != 0) FSequenceCounter = sequence;
  if (FPacketSize < 0) throw ERangeError();
  // Sized before anything is allocated, so an impossible size costs no memory.
  const auto replyLength = CheckedAdd(FPacketSize, IPVersion() == ivIPv4 ? ReplyRoomV4 : ReplyRoomV6);
  FRequestBytes.SetLength(FPacketSize);
  FReplyBytes.SetLength(replyLength);
  BuildEchoRequest(payload);
  TransmitEchoRequest(address);
  AwaitEchoReply();
  EnsureSocket().ReleaseSocket();
  NotifyReply(*FCurrentStatus);
  AdvanceSequenceCounter();
}

void TCustomIcmpClient::BuildEchoRequest(const std::string& payload) {
  if (IPVersion() == ivIPv4)
    BuildEchoRequestV4(payload);
  else
    BuildEchoRequestV6(payload);
}

void TCustomIcmpClient::BuildEchoRequestV4(const std::string& payload) {
  FRequestDataSize = 40;
  // Also clears the checksum a previous request of the same length left behind.
  FRequestBytes.Fill(0, std::min(FRequestDataSize, FRequestBytes.Length()));
  FRequestBytes.SetAt(0, EchoRequestV4);
  FRequestBytes.SetAt(1, 0);
  // Identifier, sequence and stamp go out in the processor's order; the reply echoes
  // them back and the decoders read them the same way.
  FRequestBytes.StoreLE16(4, static_cast<std::uint16_t>(ProcessId()));
  FRequestBytes.StoreLE16(6, FSequenceCounter);
  FRequestBytes.StoreLE32(StampOffset, TickCount());
  FRequestBytes.StoreBytes(PayloadOffset, BytesOf(payload).View());
}

void TCustomIcmpClient::BuildEchoRequestV6(const std::string& payload) {
  Ticmp6_hdr header;
  header.TypeByte = EchoRequestV6;
  header.CodeByte = 0;
  header.DataUnion.SetWordAt(0, static_cast<std::uint16_t>(ProcessId()));
  header.DataUnion.SetWordAt(1, FSequenceCounter);
  header.Checksum = 0;
  std::int32_t index = 0;
  header.StoreToBytes(FRequestBytes, index);
  FRequestBytes.StoreLE32(index, TickCount());
  FRequestBytes.StoreBytes(PayloadOffset, BytesOf(payload).View());
}

void TCustomIcmpClient::TransmitEchoRequest(const std::string& address) {
  SendPacket(address, 0, FRequestBytes);
}

void TCustomIcmpClient::SendPacket(TBytes& bytes) { SendPacket(Host(), Port(), bytes); }

void TCustomIcmpClient::SendPacket(const std::string& address, std::int32_t targetPort, TBytes& bytes) {
  auto& stack = TSocketStack::Instance();
  const auto resolved = stack.LookupAddress(address, IPVersion());
  stack.StoreChecksum(EnsureSocket().Handle(), bytes, ChecksumOffset, resolved, targetPort, IPVersion());
  RawSocket().SendDatagram(resolved, targetPort, IPVersion(), bytes.View());
}

void TCustomIcmpClient::AwaitEchoReply() { *FCurrentStatus = WaitForReply(ReceiveTimeout()); }

TReplyStatus& TCustomIcmpClient::WaitForReply(std::int32_t timeout) {
  auto& result = *FCurrentStatus;
  FStartTick = TickCount();
  while (true) {
    // A positive time-out is a deadline for the whole wait; zero or less is passed on
    // as it is (a single poll, or the raw base's own meaning).
    std::int32_t left = timeout;
    if (timeout > 0) {
      const auto elapsed = TickDifference(FStartTick, TickCount());
      left = elapsed >= static_cast<std::uint32_t>(timeout) ? 0 : timeout - static_cast<std::int32_t>(elapsed);
    }
    // Our own reply always fits the buffer, so a longer datagram is somebody else's and
    // is passed over like any other datagram that does not answer.
    bool answered = false;
    try {
      const auto received = ReceivePacket(FReplyBytes, left);
      if (received < 0) throw ERangeError();
      answered = DecodeReply(static_cast<std::uint32_t>(received), result);
    } catch (const ESocketError& e) {
      if (e.SocketErrorCode() != SocketErrors::MessageTooLong) throw;
    }
    if (answered) return result;
    WriteTimeoutRecord(result);
    if (left <= 0) return result;
  }
}

bool TCustomIcmpClient::DecodeReply(std::uint32_t receivedCount, TReplyStatus& status) {
  if (receivedCount == 0) {
    WriteTimeoutRecord(status);
    return true;
  }
  status.StatusKind = rkError;
  return IPVersion() == ivIPv4 ? DecodeReplyV4(receivedCount, status) : DecodeReplyV6(receivedCount, status);
}

void TCustomIcmpClient::WriteTimeoutRecord(TReplyStatus& status) {
  const char* placeholder = IPVersion() == ivIPv4 ? "0.0.0.0" : "::0";
  status.RoundTripMs = TickDifference(FStartTick, TickCount());
  status.StatusMessage = "Timeout";
  status.ByteCount = 0;
  status.SourceAddress = placeholder;
  status.TargetAddress = placeholder;
  status.IcmpType = 0;
  status.SequenceNumber = FSequenceCounter;
  status.ReplyTtl = 0;
  status.StatusKind = rkTimedOut;
}

void TCustomIcmpClient::NotifyReply(const TReplyStatus& status) {
  if (FOnReply) FOnReply(*this, status);
}

void TCustomIcmpClient::AdvanceSequenceCounter() noexcept {
  // The counter wraps from 65535 to 0; a long-running program must keep pinging.
  FSequenceCounter = static_cast<std::uint16_t>(FSequenceCounter + 1);
}

}  // namespace kvarza
