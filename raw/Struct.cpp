/*
 * Moves the packet records to and from TBytes field by field, with multi-byte fields
 * little-endian. A running index is advanced by each reader and writer past what it covered, so
 * nested records continue where the previous field ended. Stores first lengthen the target to hold
 * the whole record, while loads leave the bytes as they are. TUnion copies a fixed byte count
 * between the record and its own UnionBytes.
 */
#include "raw/Struct.h"

#include "rtl/Checked.h"

namespace kvarza {

namespace {

// Field readers and writers that move the running index past what they covered.
std::uint8_t Take8(const TBytes& b, std::int32_t& i) {
  const auto v = b.At(i);
  i = CheckedAdd(i, 1);
  return v;
}

std::uint16_t Take16(const TBytes& b, std::int32_t& i) {
  const auto v = b.LoadLE16(i);
  i = CheckedAdd(i, 2);
  return v;
}

std::uint32_t Take32(const TBytes& b, std::int32_t& i) {
  const auto v = b.LoadLE32(i);
  i = CheckedAdd(i, 4);
  return v;
}

void Put8(TBytes& b, std::int32_t& i, std::uint8_t v) {
  b.SetAt(i, v);
  i = CheckedAdd(i, 1);
}

void Put16(TBytes& b, std::int32_t& i, std::uint16_t v) {
  b.StoreLE16(i, v);
  i = CheckedAdd(i, 2);
}

void Put32(TBytes& b, std::int32_t& i, std::uint32_t v) {
  b.StoreLE32(i, v);
  i = CheckedAdd(i, 4);
}

// Lengthens bytes so that size bytes fit from index on; a longer array keeps its length.
void Reserve(TBytes& bytes, std::int32_t index, std::int32_t size) {
  // Example: length 10, index 8, size 4 grows the array to 12.
  if (index < 0) throw ERangeError();
  const auto end = CheckedAdd(index, size);
  if (bytes.Length() < end) bytes.SetLength(end);
}

}  // namespace

// The base record has no fields, so loading and storing leave bytes and index unchanged.
void TStruct::LoadFromBytes(const TBytes&, std::int32_t&) {}
void TStruct::StoreToBytes(TBytes&, std::int32_t&) {}

void TUnion::LoadFromBytes(const TBytes& bytes, std::int32_t& index) {
  // A zero-size union reads nothing and does not check index, so any index passes.
  if (FByteSize == 0) return;
  // Example: 10 bytes, index 6, size 4 loads bytes 6 to 9; size 5 raises ERangeError.
  if (index < 0 || index >= bytes.Length() || bytes.Length() - index < FByteSize)
    throw ERangeError();
  FUnionBytes.StoreBytes(0, bytes.View().subspan(static_cast<std::size_t>(index),
                                                 static_cast<std::size_t>(FByteSize)));
  index = CheckedAdd(index, FByteSize);
}

void TUnion::StoreToBytes(TBytes& bytes, std::int32_t& index) {
  // UnionBytes can be resized from outside; never copy more than it holds.
  if (FUnionBytes.Length() < FByteSize) throw ERangeError();
  // The length check runs before Reserve, so a refused store neither lengthens bytes nor moves
  // index.
  Reserve(bytes, index, FByteSize);
  bytes.StoreBytes(index, FUnionBytes.View().first(static_cast<std::size_t>(FByteSize)));
  index = CheckedAdd(index, FByteSize);
}

std::uint16_t Ticmp6_un::WordAt(int index) const {
  // Word 0 is bytes 0 and 1 of UnionBytes, word 1 is bytes 2 and 3; other indices read 0.
  if (index != 0 && index != 1) return 0;
  return UnionBytes().LoadLE16(2 * index);
}

void Ticmp6_un::SetWordAt(int index, std::uint16_t value) {
  // Writes to other indices are dropped without error.
  if (index != 0 && index != 1) return;
  UnionBytes().StoreLE16(2 * index, value);
}

void TIPHdr::LoadFromBytes(const TBytes& b, std::int32_t& i) {
  VersionIHL = Take8(b, i);
  TypeOfService = Take8(b, i);
  TotalLength = Take16(b, i);
  Identification = Take16(b, i);
  FlagsAndOffset = Take16(b, i);
  TtlByte = Take8(b, i);
  ProtocolNumber = Take8(b, i);
  Checksum = Take16(b, i);
  SourceAddr.LoadFromBytes(b, i);
  DestAddr.LoadFromBytes(b, i);
  Options = Take32(b, i);
}

void TIPHdr::StoreToBytes(TBytes& b, std::int32_t& i) {
  // 16 counts the fixed fields: four single bytes, four words and the 32-bit options; the two
  // addresses add their own sizes.
  Reserve(b, i, 16 + SourceAddr.ByteSize() + DestAddr.ByteSize());
  Put8(b, i, VersionIHL);
  Put8(b, i, TypeOfService);
  Put16(b, i, TotalLength);
  Put16(b, i, Identification);
  Put16(b, i, FlagsAndOffset);
  Put8(b, i, TtlByte);
  Put8(b, i, ProtocolNumber);
  Put16(b, i, Checksum);
  SourceAddr.StoreToBytes(b, i);
  DestAddr.StoreToBytes(b, i);
  Put32(b, i, Options);
}

void TICMPHdr::LoadFromBytes(const TBytes& b, std::int32_t& i) {
  TypeByte = Take8(b, i);
  CodeByte = Take8(b, i);
  Checksum = Take16(b, i);
  HeaderUnion.LoadFromBytes(b, i);
  DataUnion.LoadFromBytes(b, i);
}

void TICMPHdr::StoreToBytes(TBytes& b, std::int32_t& i) {
  // 4 covers the type, code and checksum bytes.
  Reserve(b, i, 4 + HeaderUnion.ByteSize() + DataUnion.ByteSize());
  Put8(b, i, TypeByte);
  Put8(b, i, CodeByte);
  Put16(b, i, Checksum);
  HeaderUnion.StoreToBytes(b, i);
  DataUnion.StoreToBytes(b, i);
}

void Ticmp6_hdr::LoadFromBytes(const TBytes& b, std::int32_t& i) {
  TypeByte = Take8(b, i);
  CodeByte = Take8(b, i);
  Checksum = Take16(b, i);
  DataUnion.LoadFromBytes(b, i);
}

void Ticmp6_hdr::StoreToBytes(TBytes& b, std::int32_t& i) {
  Reserve(b, i, WireSize);
  Put8(b, i, TypeByte);
  Put8(b, i, CodeByte);
  Put16(b, i, Checksum);
  DataUnion.StoreToBytes(b, i);
}

}  // namespace kvarza
