// Header records: fixed byte layouts copied out of and into byte arrays at a running
// index. Every 16- and 32-bit field is copied little-endian, never converted from
// network order; a record of a big-endian wire field therefore holds it byte-swapped.
// Every access checks its bytes against the array and raises ERangeError; the index
// advances field by field, so a failure keeps what was done before it.
#pragma once

#include <cstdint>

#include "rtl/Bytes.h"

namespace kvarza {

class TStruct {
 public:
  virtual ~TStruct() = default;
  // index: on entry the record's first byte, on return just behind the record.
  virtual void LoadFromBytes(const TBytes& bytes, std::int32_t& index);
  // Lengthens bytes (zero-filled) when the record does not fit.
  virtual void StoreToBytes(TBytes& bytes, std::int32_t& index);
};

// A run of ByteSize bytes kept exactly as they lie in the packet.
class TUnion : public TStruct {
 public:
  TUnion() = default;
  void LoadFromBytes(const TBytes& bytes, std::int32_t& index) override;
  void StoreToBytes(TBytes& bytes, std::int32_t& index) override;
  std::int32_t ByteSize() const noexcept { return FByteSize; }
  TBytes& UnionBytes() noexcept { return FUnionBytes; }
  const TBytes& UnionBytes() const noexcept { return FUnionBytes; }

 protected:
  explicit TUnion(std::int32_t byteSize) : FUnionBytes(byteSize), FByteSize(byteSize) {}

 private:
  TBytes FUnionBytes;
  std::int32_t FByteSize = 0;
};

class TLongWord : public TUnion {
 public:
  TLongWord() : TUnion(4) {}
};

// An IPv4 address: its four bytes in wire order.
class TInAddr : public TLongWord {};

// ICMP message bytes 4 to 7: identifier and sequence number of an echo, the gateway of
// a redirect.
class Ticmp_hun : public TUnion {
 public:
  Ticmp_hun() : TUnion(4) {}
  std::uint32_t LongWordValue() const { return UnionBytes().LoadLE32(0); }
};

// ICMP message bytes 8 to 11.
class Ticmp_dun : public TUnion {
 public:
  Ticmp_dun() : TUnion(4) {}
};

// ICMPv6 message bytes 4 to 7: identifier and sequence number of an echo, the MTU of a
// Packet Too Big, the pointer of a Parameter Problem.
class Ticmp6_un : public TUnion {
 public:
  Ticmp6_un() : TUnion(4) {}
  // Word 0 is bytes 0-1, word 1 bytes 2-3; any other index reads 0 and writes nothing.
  std::uint16_t WordAt(int index) const;
  void SetWordAt(int index, std::uint16_t value);
  std::uint32_t LongWordValue() const { return UnionBytes().LoadLE32(0); }
};

//  0       1       2               4               6       8       9      10
//  +-------+-------+---------------+---------------+-------+-------+------+----------+
//  |Ver/IHL|  TOS  | Total length  |Identification |Flg/Off|  TTL  |Proto | Checksum |
//  +-------+-------+---------------+---------------+-------+-------+------+----------+
//  12 SourceAddr | 16 DestAddr | 20 Options (the word behind a 20-byte header)
// Always 24 bytes, whatever the length bits say.
class TIPHdr : public TStruct {
 public:
  static constexpr std::int32_t WireSize = 24;
  void LoadFromBytes(const TBytes& bytes, std::int32_t& index) override;
  void StoreToBytes(TBytes& bytes, std::int32_t& index) override;

  std::uint8_t VersionIHL = 0;
  std::uint8_t TypeOfService = 0;
  std::uint16_t TotalLength = 0;
  std::uint16_t Identification = 0;
  std::uint16_t FlagsAndOffset = 0;
  std::uint8_t TtlByte = 0;
  std::uint8_t ProtocolNumber = 0;
  std::uint16_t Checksum = 0;
  TInAddr SourceAddr;
  TInAddr DestAddr;
  std::uint32_t Options = 0;
};

//  0      1      2          4                 8               12
//  +------+------+----------+-----------------+---------------+
//  | Type | Code | Checksum | HeaderUnion     | DataUnion     |
//  +------+------+----------+-----------------+---------------+
class TICMPHdr : public TStruct {
 public:
  static constexpr std::int32_t WireSize = 12;
  void LoadFromBytes(const TBytes& bytes, std::int32_t& index) override;
  void StoreToBytes(TBytes& bytes, std::int32_t& index) override;

  std::uint8_t TypeByte = 0;
  std::uint8_t CodeByte = 0;
  std::uint16_t Checksum = 0;
  Ticmp_hun HeaderUnion;
  Ticmp_dun DataUnion;
};

//  0      1      2          4                 8
//  +------+------+----------+-----------------+
//  | Type | Code | Checksum | DataUnion       |
//  +------+------+----------+-----------------+
class Ticmp6_hdr : public TStruct {
 public:
  static constexpr std::int32_t WireSize = 8;
  void LoadFromBytes(const TBytes& bytes, std::int32_t& index) override;
  void StoreToBytes(TBytes& bytes, std::int32_t& index) override;

  std::uint8_t TypeByte = 0;
  std::uint8_t CodeByte = 0;
  std::uint16_t Checksum = 0;
  Ticmp6_un DataUnion;
};

}  // namespace kvarza
