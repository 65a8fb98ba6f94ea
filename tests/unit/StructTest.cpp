/*
 * Tests the fixed-size records built on TStruct: each record listed with its byte size is stored,
 * loaded and round-tripped through TBytes at a running index. StoreToBytes lengthens the array
 * when needed and advances the index by the record size. LoadFromBytes advances the index field by
 * field and raises ERangeError at the first field that does not fit. Multi-byte fields are held
 * little-endian as read, while address unions keep their raw bytes. Failures are checked for what
 * they leave behind: the index, the array and the fields not yet reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "raw/Struct.h"
#include "rtl/Bytes.h"
#include "rtl/Exception.h"

namespace kvarza {
namespace {

// A record type under test, a factory for a fresh instance, and the number of bytes it occupies in
// an array.
struct TRecordCase {
  const char* Name;
  std::function<std::unique_ptr<TStruct>()> Make;
  std::int32_t Size;
};

template <class T>
std::unique_ptr<TStruct> Make() {
  return std::make_unique<T>();
}

// The IPv4 header is 24 bytes because it includes a 4-byte Options field; each union is 4 bytes.
const std::vector<TRecordCase> kRecords = {
    {"TIPHdr", Make<TIPHdr>, 24},       {"TICMPHdr", Make<TICMPHdr>, 12},
    {"Ticmp6_hdr", Make<Ticmp6_hdr>, 8}, {"TLongWord", Make<TLongWord>, 4},
    {"TInAddr", Make<TInAddr>, 4},       {"Ticmp_hun", Make<Ticmp_hun>, 4},
    {"Ticmp_dun", Make<Ticmp_dun>, 4},   {"Ticmp6_un", Make<Ticmp6_un>, 4},
};

// Distinct, non-zero bytes, so that a shifted or swapped field shows.
TBytes Pattern(std::int32_t length) {
  TBytes bytes(length);
  // Byte i is 0x11 + 7 * i truncated to 8 bits, so the first three are 0x11, 0x18 and 0x1F.
  for (std::int32_t i = 0; i < length; ++i) bytes.SetAt(i, static_cast<std::uint8_t>(0x11 + 7 * i));
  return bytes;
}

TEST(StructTest, FreshRecordStoresZerosLengtheningTheArray) {
  for (const auto& c : kRecords) {
    SCOPED_TRACE(c.Name);
    // Start 3 on an empty array shows that the gap before the record is also filled with zero
    // bytes.
    for (const std::int32_t start : {0, 3}) {
      TBytes bytes;
      std::int32_t index = start;
      c.Make()->StoreToBytes(bytes, index);
      EXPECT_EQ(index, start + c.Size);
      EXPECT_EQ(bytes, TBytes(start + c.Size));
    }
  }
}

TEST(StructTest, StoreIntoLongerArrayKeepsItsLengthAndOtherBytes) {
  for (const auto& c : kRecords) {
    SCOPED_TRACE(c.Name);
    TBytes bytes(c.Size + 10);
    // Filled with 0xAA so the bytes outside the record's span show they were left alone.
    bytes.Fill(0, bytes.Length(), 0xAA);
    std::int32_t index = 2;
    c.Make()->StoreToBytes(bytes, index);
    EXPECT_EQ(index, 2 + c.Size);
    ASSERT_EQ(bytes.Length(), c.Size + 10);
    for (std::int32_t i = 0; i < bytes.Length(); ++i)
      EXPECT_EQ(bytes.At(i), i >= 2 && i < 2 + c.Size ? 0x00 : 0xAA) << "at " << i;
  }
}

TEST(StructTest, LoadThenStoreGivesTheSameBytes) {
  for (const auto& c : kRecords) {
    SCOPED_TRACE(c.Name);
    // Five leading bytes are not loaded, so the round trip is checked from index 5 on.
    const auto source = Pattern(c.Size + 5);
    auto record = c.Make();
    std::int32_t index = 5;
    record->LoadFromBytes(source, index);
    EXPECT_EQ(index, c.Size + 5);
    EXPECT_EQ(source, Pattern(c.Size + 5)) << "loading never changes the array";

    TBytes copy;
    index = 5;
    // Storing into an empty array at 5 lengthens it to Size + 5 with zeros in front, so only bytes
    // 5 onward are compared.
    record->StoreToBytes(copy, index);
    ASSERT_EQ(copy.Length(), c.Size + 5);
    for (std::int32_t i = 5; i < copy.Length(); ++i) EXPECT_EQ(copy.At(i), source.At(i)) << "at " << i;
  }
}

TEST(StructTest, LoadAtOrBehindTheEndFailsAndKeepsTheIndex) {
  for (const auto& c : kRecords) {
    SCOPED_TRACE(c.Name);
    const auto bytes = Pattern(c.Size);
    // An index equal to the length, one past it, negative, or the largest value: each raises
    // before any field is read, so the index stays put.
    for (const std::int32_t start : {c.Size, c.Size + 1, -1, std::numeric_limits<std::int32_t>::max()}) {
      std::int32_t index = start;
      EXPECT_THROW(c.Make()->LoadFromBytes(bytes, index), ERangeError) << "index " << start;
      EXPECT_EQ(index, start);
    }
    std::int32_t index = 0;
    EXPECT_THROW(c.Make()->LoadFromBytes(TBytes(), index), ERangeError);
    // The last field begins inside the array but runs past its end.
    index = 0;
    // With an array one byte short, the earlier fields may load, but the last one must raise.
    EXPECT_THROW(c.Make()->LoadFromBytes(Pattern(c.Size - 1), index), ERangeError);
  }
}

TEST(StructTest, StoreThatCannotPlaceTheRecordChangesNothing) {
  for (const auto& c : kRecords) {
    SCOPED_TRACE(c.Name);
    auto bytes = Pattern(6);
    std::int32_t index = -1;
    EXPECT_THROW(c.Make()->StoreToBytes(bytes, index), ERangeError);
    EXPECT_EQ(index, -1);
    // The index cannot move past the largest 32-bit position.
    index = std::numeric_limits<std::int32_t>::max() - 2;
    EXPECT_THROW(c.Make()->StoreToBytes(bytes, index), EIntOverflow);
    EXPECT_EQ(index, std::numeric_limits<std::int32_t>::max() - 2);
    // Neither failed store changed the array.
    EXPECT_EQ(bytes, Pattern(6));
  }
}

TEST(StructTest, IPv4HeaderFieldsAreCopiedLittleEndianAndAddressesInWireOrder) {
  const TBytes wire{0x45, 0x10, 0x00, 0x54, 0xAB, 0xCD, 0x40, 0x00, 0x40, 0x01, 0x12, 0x34,
                    0xC0, 0xA8, 0x01, 0x01, 0x0A, 0x00, 0x00, 0x02, 0x08, 0x00, 0xF7, 0xFF};
  TIPHdr header;
  std::int32_t index = 0;
  header.LoadFromBytes(wire, index);
  EXPECT_EQ(index, 24);
  EXPECT_EQ(header.VersionIHL, 0x45);
  EXPECT_EQ(header.TypeOfService, 0x10);
  // Multi-byte fields are read little-endian from the wire as they stand, so network-order 00 54
  // becomes 0x5400 rather than 84.
  EXPECT_EQ(header.TotalLength, 0x5400) << "wire 00 54 held byte-swapped";
  EXPECT_EQ(header.Identification, 0xCDAB);
  EXPECT_EQ(header.FlagsAndOffset, 0x0040);
  EXPECT_EQ(header.TtlByte, 0x40);
  EXPECT_EQ(header.ProtocolNumber, 0x01);
  EXPECT_EQ(header.Checksum, 0x3412);
  EXPECT_EQ(header.SourceAddr.UnionBytes(), (TBytes{0xC0, 0xA8, 0x01, 0x01}));
  EXPECT_EQ(header.DestAddr.UnionBytes(), (TBytes{0x0A, 0x00, 0x00, 0x02}));
  // The last four bytes, 08 00 F7 FF, read little-endian as 0xFFF70008.
  EXPECT_EQ(header.Options, 0xFFF70008u);

  TBytes back;
  index = 0;
  header.StoreToBytes(back, index);
  // Store writes each field back the way it was read, so the round trip restores the wire bytes
  // exactly.
  EXPECT_EQ(back, wire);
}

TEST(StructTest, IcmpRedirectHeaderUnionReadsLittleEndian) {
  const TBytes wire{0x05, 0x01, 0xAA, 0xBB, 0xC0, 0xA8, 0x01, 0x01, 0x45, 0x00, 0x00, 0x1C};
  TICMPHdr header;
  std::int32_t index = 0;
  header.LoadFromBytes(wire, index);
  EXPECT_EQ(index, 12);
  EXPECT_EQ(header.TypeByte, 5);
  EXPECT_EQ(header.CodeByte, 1);
  EXPECT_EQ(header.Checksum, 0xBBAA);
  // Bytes C0 A8 01 01 read little-endian give 0x0101A8C0.
  EXPECT_EQ(header.HeaderUnion.LongWordValue(), 0x0101A8C0u);
  EXPECT_EQ(header.DataUnion.UnionBytes(), (TBytes{0x45, 0x00, 0x00, 0x1C}));
}

TEST(StructTest, Icmp6EchoHeaderWordsAndTwoRecordsInARow) {
  Ticmp6_hdr request;
  request.TypeByte = 128;
  request.DataUnion.SetWordAt(0, 0x1234);
  // Words are stored little-endian: 0x1234 becomes 34 12, 3489 (0x0DA1) becomes A1 0D, and
  // LongWordValue joins them as 0x0DA11234.
  request.DataUnion.SetWordAt(1, 3489);
  TBytes bytes;
  std::int32_t index = 0;
  request.StoreToBytes(bytes, index);
  EXPECT_EQ(index, 8);
  EXPECT_EQ(bytes, (TBytes{0x80, 0x00, 0x00, 0x00, 0x34, 0x12, 0xA1, 0x0D}));

  // A second record follows at the running index, as an error message quotes a header.
  Ticmp6_hdr quoted;
  quoted.TypeByte = 1;
  quoted.CodeByte = 3;
  quoted.DataUnion.SetWordAt(1, 7);
  // Stored at index 8, lengthening the array to 16.
  quoted.StoreToBytes(bytes, index);
  EXPECT_EQ(index, 16);

  Ticmp6_hdr first;
  Ticmp6_hdr second;
  index = 0;
  // Each load starts where the previous one ended: 0 to 8, then 8 to 16.
  first.LoadFromBytes(bytes, index);
  second.LoadFromBytes(bytes, index);
  EXPECT_EQ(index, 16);
  EXPECT_EQ(first.TypeByte, 128);
  EXPECT_EQ(first.DataUnion.WordAt(0), 0x1234);
  EXPECT_EQ(first.DataUnion.WordAt(1), 3489);
  EXPECT_EQ(first.DataUnion.LongWordValue(), 0x0DA11234u);
  EXPECT_EQ(second.TypeByte, 1);
  EXPECT_EQ(second.CodeByte, 3);
  EXPECT_EQ(second.DataUnion.WordAt(1), 7);
}

TEST(StructTest, Icmp6UnionWordsOutsideZeroAndOneAreInert) {
  Ticmp6_un words;
  words.SetWordAt(0, 0x1234);
  words.SetWordAt(1, 0x0DA1);
  // Only words 0 and 1 exist: other indexes read 0, and writes to them leave the union's four
  // bytes unchanged.
  for (const int i : {-1, 2, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(words.WordAt(i), 0);
    words.SetWordAt(i, 0xFFFF);
    EXPECT_EQ(words.UnionBytes(), (TBytes{0x34, 0x12, 0xA1, 0x0D}));
  }
}

TEST(StructTest, FailedLoadKeepsTheFieldsAheadOfIt) {
  // The checksum of an IPv4 header lies behind the end: seven fields load first.
  const auto ipBytes = Pattern(15);
  TIPHdr ip;
  ip.Checksum = 0xBEEF;
  // From index 5 of 15 bytes, these fit and end at 15: VersionIHL, TypeOfService, TotalLength (7,
  // 8), Identification (9, 10), FlagsAndOffset (11, 12), TTL (13) and protocol (14). The two-byte
  // checksum would start at 15, so the load raises with the index at 15 and the checksum still
  // 0xBEEF.
  std::int32_t index = 5;
  EXPECT_THROW(ip.LoadFromBytes(ipBytes, index), ERangeError);
  EXPECT_EQ(index, 15);
  EXPECT_EQ(ip.VersionIHL, ipBytes.At(5));
  EXPECT_EQ(ip.TotalLength, ipBytes.LoadLE16(7));
  EXPECT_EQ(ip.ProtocolNumber, ipBytes.At(14));
  EXPECT_EQ(ip.Checksum, 0xBEEF);

  // The header union begins inside the array but does not fit: it keeps its bytes.
  const auto icmpBytes = Pattern(6);
  // Six bytes hold type, code and checksum. The four-byte header union starting at 4 needs bytes 4
  // to 7, so loading stops with the index at 4 and the union keeps its earlier value.
  TICMPHdr icmp;
  icmp.HeaderUnion.UnionBytes().StoreLE32(0, 0xCAFEF00D);
  index = 0;
  EXPECT_THROW(icmp.LoadFromBytes(icmpBytes, index), ERangeError);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(icmp.TypeByte, icmpBytes.At(0));
  EXPECT_EQ(icmp.Checksum, icmpBytes.LoadLE16(2));
  EXPECT_EQ(icmp.HeaderUnion.LongWordValue(), 0xCAFEF00Du);
}

TEST(StructTest, UnionWhoseBytesWereCutShortRaisesInsteadOfReadingPastThem) {
  for (const std::int32_t kept : {0, 2}) {
    SCOPED_TRACE(kept);
    Ticmp6_hdr header;
    // Cutting the union's own buffer to 0 or 2 bytes leaves fewer than the four the header stores
    // for it.
    header.DataUnion.UnionBytes().SetLength(kept);
    TBytes bytes;
    std::int32_t index = 0;
    EXPECT_THROW(header.StoreToBytes(bytes, index), ERangeError);
    EXPECT_EQ(index, 4) << "the fields ahead of the union stay stored";
    // Although the union's store raised, the array holds the full record size of eight zero bytes.
    EXPECT_EQ(bytes, TBytes(8));
  }
}

TEST(StructTest, PlainRecordAndEmptyUnionMoveNothing) {
  TStruct plain;
  TUnion empty;
  EXPECT_EQ(empty.ByteSize(), 0);
  EXPECT_TRUE(empty.UnionBytes().Empty());
  auto bytes = Pattern(4);
  // Neither a plain TStruct nor a TUnion with no bytes reads, writes or moves the index.
  for (TStruct* record : {&plain, static_cast<TStruct*>(&empty)}) {
    std::int32_t index = 2;
    record->LoadFromBytes(bytes, index);
    record->StoreToBytes(bytes, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(bytes, Pattern(4));
  }
}

}  // namespace
}  // namespace kvarza
