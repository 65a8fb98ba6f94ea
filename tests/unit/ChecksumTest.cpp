/*
 * Checks InternetChecksum against fixed vectors and against a reference that sums big-endian
 * words. It also checks that a packet holding its own checksum sums to zero, and how the function
 * behaves at the limit of its 32-bit accumulator.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raw/Checksum.h"
#include "rtl/Exception.h"

namespace kvarza {
namespace {

using TByteVector = std::vector<std::uint8_t>;

struct TChecksumCase {
  const char* Name;
  TByteVector Input;
  std::uint16_t Expected;
};

TEST(ChecksumTest, KnownVectors) {
  // Words are read low byte first. The echo header sums 0x0008 + 0x3412 + 0x0100 = 0x351A, which
  // complements to 0xCAE5, and a lone 0x05 counts as 0x0005.
  const std::vector<TChecksumCase> cases = {
      {"empty", {}, 0xFFFF},
      {"one zero byte", {0x00}, 0xFFFF},
      {"zeros of odd length", TByteVector(7, 0), 0xFFFF},
      {"zeros of even length", TByteVector(1000, 0), 0xFFFF},
      {"single byte is a low half", {0x05}, 0xFFFA},
      {"echo request header", {0x08, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x01}, 0xCAE5},
      {"odd tail", {0x01, 0x02, 0x03}, 0xFDFB},
      {"one carry", {0xFF, 0xFF, 0xFF, 0xFF}, 0x0000},
      // The first fold leaves 0x10000; only the second fold brings the carry back.
      {"carry needs the second fold", {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 0xFFFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(InternetChecksum(c.Input), c.Expected);
  }
}

// Checksum in network order from big-endian words, as the wire defines it.
TByteVector NetworkOrderChecksum(const TByteVector& bytes) {
  // An odd last byte is padded with a zero low byte, and folding repeats until the sum fits in 16
  // bits.
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    sum += (std::uint64_t{bytes[i]} << 8) | (i + 1 < bytes.size() ? bytes[i + 1] : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const auto result = static_cast<std::uint16_t>(~sum);
  return {static_cast<std::uint8_t>(result >> 8), static_cast<std::uint8_t>(result)};
}

// A ones' complement sum survives swapping the bytes of every word. So the value from
// low-byte-first words, stored low byte first, matches the network-order bytes.
TEST(ChecksumTest, StoredLowByteFirstItIsTheNetworkOrderChecksum) {
  std::mt19937 random(1071);
  for (const std::size_t length : {1u, 2u, 3u, 8u, 61u, 1024u, 4097u}) {
    SCOPED_TRACE(length);
    TByteVector bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const auto sum = InternetChecksum(bytes);
    const TByteVector stored{static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8)};
    EXPECT_EQ(stored, NetworkOrderChecksum(bytes));
  }
}

TEST(ChecksumTest, PacketWithItsChecksumInPlaceSumsToZero) {
  std::mt19937 random(58);
  for (const std::size_t length : {4u, 8u, 9u, 40u, 1024u, 1025u}) {
    SCOPED_TRACE(length);
    TByteVector packet(length);
    for (auto& b : packet) b = static_cast<std::uint8_t>(random());
    // Bytes 2 and 3 hold the checksum, so they are zero while it is computed. Adding a sum S to
    // its complement gives 0xFFFF, whose complement is 0.
    packet[2] = packet[3] = 0;
    const auto sum = InternetChecksum(packet);
    packet[2] = static_cast<std::uint8_t>(sum);
    packet[3] = static_cast<std::uint8_t>(sum >> 8);
    EXPECT_EQ(InternetChecksum(packet), 0);
  }
}

TEST(ChecksumTest, AccumulatorOverflowRaisesInsteadOfWrapping) {
  // 65,537 words of 0xFFFF fill the 32-bit sum exactly; one more byte overflows it.
  const TByteVector largest(131074, 0xFF);
  // The sum 0xFFFFFFFF folds to 0x1FFFE and then to 0xFFFF, which complements to 0.
  EXPECT_EQ(InternetChecksum(largest), 0x0000);
  for (const std::size_t length : {131075u, 131076u, 200000u}) {
    SCOPED_TRACE(length);
    EXPECT_THROW(InternetChecksum(TByteVector(length, 0xFF)), EIntOverflow);
  }
  // Above that size only a sum that really overflows fails.
  EXPECT_EQ(InternetChecksum(TByteVector(200000, 0)), 0xFFFF);
}

}  // namespace
}  // namespace kvarza
