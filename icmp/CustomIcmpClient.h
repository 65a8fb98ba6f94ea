// TCustomIcmpClient: one ping of Host over a raw socket. It sends one echo request (ICMP
// or ICMPv6), waits for the reply that carries the request's sequence number or gives
// up, records the outcome in its TReplyStatus and calls OnReply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "icmp/ReplyStatus.h"
#include "raw/RawClient.h"
#include "rtl/Bytes.h"

namespace kvarza {

class TCustomIcmpClient : public TRawClient {
 public:
  static constexpr std::uint16_t InitialSequence = 3489;

  explicit TCustomIcmpClient(TComponent* owner = nullptr);
  ~TCustomIcmpClient() override;

  std::int32_t PacketSize() const noexcept { return FPacketSize; }
  void SetPacketSize(std::int32_t size) noexcept { FPacketSize = size; }
  const TOnReplyEvent& OnReply() const noexcept { return FOnReply; }
  void SetOnReply(TOnReplyEvent handler) { FOnReply = std::move(handler); }

  std::uint16_t SequenceCounter() const noexcept { return FSequenceCounter; }
  const TReplyStatus& CurrentStatus() const noexcept { return *FCurrentStatus; }
  const std::string& EchoData() const noexcept { return FEchoData; }
  const TBytes& RequestBytes() const noexcept { return FRequestBytes; }
  const TBytes& ReplyBytes() const noexcept { return FReplyBytes; }

  // One complete ping of Host. A Sequence of 0 keeps the running counter. Calls OnReply
  // once with the reply or the time-out record; every failure is an exception before it.
  void PingHost(const std::string& payload, std::uint16_t sequence);
  void PingAddress(const std::string& address, const std::string& payload, std::uint16_t sequence);

  using TRawClient::SendPacket;
  void SendPacket(TBytes& bytes) override;
  // Resolves the address again, stores the checksum into bytes and sends them.
  void SendPacket(const std::string& address, std::int32_t targetPort, TBytes& bytes) override;

 protected:
  void BuildEchoRequest(const std::string& payload);
  void BuildEchoRequestV4(const std::string& payload);
  void BuildEchoRequestV6(const std::string& payload);
  void TransmitEchoRequest(const std::string& address);
  void AwaitEchoReply();
  // The receive loop. Every receive waits only for what is left of Timeout since the
  // wait began, so unrelated traffic cannot keep the wait going.
  TReplyStatus& WaitForReply(std::int32_t timeout);
  // True ends the wait: the datagram answered the request, or nothing came (ReceivedCount 0).
  bool DecodeReply(std::uint32_t receivedCount, TReplyStatus& status);
  bool DecodeReplyV4(std::uint32_t receivedCount, TReplyStatus& status);
  bool DecodeReplyV6(std::uint32_t receivedCount, TReplyStatus& status);
  virtual void NotifyReply(const TReplyStatus& status);

  TBytes& MutableReplyBytes() noexcept { return FReplyBytes; }
  void SetSequenceCounter(std::uint16_t value) noexcept { FSequenceCounter = value; }

  // The clock and the identifier; tests give their own.
  virtual std::uint32_t TickCount();
  virtual std::uint32_t ProcessId();

 private:
  void WriteTimeoutRecord(TReplyStatus& status);
  void AdvanceSequenceCounter() noexcept;

  std::int32_t FPacketSize = 1024;
  TOnReplyEvent FOnReply;
  std::uint32_t FStartTick = 0;
  TBytes FReplyBytes;
  TBytes FRequestBytes;
  std::uint16_t FSequenceCounter = InitialSequence;
  std::int32_t FRequestDataSize = 0;
  std::unique_ptr<TReplyStatus> FCurrentStatus;
  std::string FEchoData;
};

}  // namespace kvarza
