// TBytes: the growable byte array. Every indexed access is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvarza {

class TBytes {
 public:
  TBytes() = default;
  explicit TBytes(std::int32_t length) { SetLength(length); }
  TBytes(std::initializer_list<std::uint8_t> bytes) : FData(bytes) {}
  explicit TBytes(std::span<const std::uint8_t> bytes) : FData(bytes.begin(), bytes.end()) {}

  std::int32_t Length() const noexcept { return static_cast<std::int32_t>(FData.size()); }
  bool Empty() const noexcept { return FData.empty(); }

  // Keeps the bytes that still fit and zeroes the new ones. A negative length raises
  // ERangeError; a failed allocation EOutOfMemory. Resizing to the current length
  // leaves the storage in place.
  void SetLength(std::int32_t length);

  // Checked element access: a position outside the array raises ERangeError.
  std::uint8_t At(std::int32_t index) const;
  void SetAt(std::int32_t index, std::uint8_t value);

  // Little-endian loads and stores; the whole value must lie inside the array.
  std::uint16_t LoadLE16(std::int32_t index) const;
  std::uint32_t LoadLE32(std::int32_t index) const;
  void StoreLE16(std::int32_t index, std::uint16_t value);
  void StoreLE32(std::int32_t index, std::uint32_t value);
  // Network-order (big-endian) 32-bit access, for wire fields shown or built as numbers.
  std::uint32_t LoadBE32(std::int32_t index) const;
  void StoreBE32(std::int32_t index, std::uint32_t value);

  // Copies bytes into the array from index on; they must fit wholly.
  void StoreBytes(std::int32_t index, std::span<const std::uint8_t> bytes);
  // Zeroes count bytes from index on; they must lie inside the array.
  void Fill(std::int32_t index, std::int32_t count, std::uint8_t value = 0);

  std::span<const std::uint8_t> View() const noexcept { return FData; }
  std::span<std::uint8_t> MutableView() noexcept { return FData; }
  // Bytes [index, Length()) as a byte string, one char per byte. An index at or
  // behind the end raises EIndexOutOfBounds.
  std::string ToText(std::int32_t index) const;

  bool operator==(const TBytes&) const = default;

 private:
  void CheckRange(std::int32_t index, std::int32_t count) const;
  std::vector<std::uint8_t> FData;
};

// A text as bytes, one byte per char, no terminator.
TBytes BytesOf(std::string_view text);

}  // namespace kvarza
