/*
 * Implements TBytes over a std::vector, sending every indexed operation through CheckRange so that
 * an access outside the array raises ERangeError instead of touching memory. Lengths are 32-bit
 * signed, and allocation failures map to EOutOfMemory. Multi-byte values are built byte by byte in
 * little-endian order, and the big-endian forms reuse those with a byte swap. ToText checks its
 * own index and raises EIndexOutOfBounds instead.
 */
#include "rtl/Bytes.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "rtl/Exception.h"

namespace kvarza {

void TBytes::SetLength(std::int32_t length) {
  // Checked before the cast, where -1 would become a huge size_t.
  if (length < 0) throw ERangeError();
  try {
    // std::length_error comes from a size above the vector's max_size; both failures are reported
    // as EOutOfMemory.
    FData.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  } catch (const std::length_error&) {
    throw EOutOfMemory();
  }
}

// A count of 0 passes at index == size; with size 4, index 3 and count 2, 5 > 4 raises.
void TBytes::CheckRange(std::int32_t index, std::int32_t count) const {
  // Tested in 64 bits so that index + count cannot wrap.
  if (index < 0 || count < 0 ||
      static_cast<std::int64_t>(index) + count > static_cast<std::int64_t>(FData.size()))
    throw ERangeError();
}

std::uint8_t TBytes::At(std::int32_t index) const {
  CheckRange(index, 1);
  return FData[static_cast<std::size_t>(index)];
}

void TBytes::SetAt(std::int32_t index, std::uint8_t value) {
  CheckRange(index, 1);
  FData[static_cast<std::size_t>(index)] = value;
}

std::uint16_t TBytes::LoadLE16(std::int32_t index) const {
  CheckRange(index, 2);
  const auto i = static_cast<std::size_t>(index);
  // Bytes 0x34, 0x12 give 0x1234.
  return static_cast<std::uint16_t>(FData[i] | (FData[i + 1] << 8));
}

std::uint32_t TBytes::LoadLE32(std::int32_t index) const {
  CheckRange(index, 4);
  const auto i = static_cast<std::size_t>(index);
  // Each byte is widened to uint32 before shifting, so << 24 is never done in signed int.
  return static_cast<std::uint32_t>(FData[i]) | (static_cast<std::uint32_t>(FData[i + 1]) << 8) |
         (static_cast<std::uint32_t>(FData[i + 2]) << 16) |
         (static_cast<std::uint32_t>(FData[i + 3]) << 24);
}

void TBytes::StoreLE16(std::int32_t index, std::uint16_t value) {
  CheckRange(index, 2);
  const auto i = static_cast<std::size_t>(index);
  FData[i] = static_cast<std::uint8_t>(value);
  FData[i + 1] = static_cast<std::uint8_t>(value >> 8);
}

void TBytes::StoreLE32(std::int32_t index, std::uint32_t value) {
  CheckRange(index, 4);
  const auto i = static_cast<std::size_t>(index);
  for (std::size_t k = 0; k < 4; ++k) FData[i + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

std::uint32_t TBytes::LoadBE32(std::int32_t index) const {
  const auto v = LoadLE32(index);
  // Bytes 12 34 56 78 load little-endian as 0x78563412 and swap to 0x12345678.
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void TBytes::StoreBE32(std::int32_t index, std::uint32_t value) {
  // Swapped first, so the little-endian store puts the most significant byte at index.
  StoreLE32(index, (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24));
}

void TBytes::StoreBytes(std::int32_t index, std::span<const std::uint8_t> bytes) {
  // An empty span returns before CheckRange, so any index, even a negative one, is accepted.
  if (bytes.empty()) return;
  // Keeps the int32 cast below from wrapping.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw ERangeError();
  CheckRange(index, static_cast<std::int32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), FData.begin() + index);
}

void TBytes::Fill(std::int32_t index, std::int32_t count, std::uint8_t value) {
  CheckRange(index, count);
  std::fill_n(FData.begin() + index, count, value);
}

std::string TBytes::ToText(std::int32_t index) const {
  // Stricter than CheckRange: index == Length() raises, so an empty array always raises.
  if (index < 0 || index >= Length()) throw EIndexOutOfBounds();
  return std::string(FData.begin() + index, FData.end());
}

TBytes BytesOf(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  return TBytes(std::span<const std::uint8_t>(p, text.size()));
}

}  // namespace kvarza
