/*
 * Adds byte pairs as little-endian words into a checked 32-bit sum, folds the carries twice into
 * 16 bits and returns the complement.
 */
#include "raw/Checksum.h"

#include "rtl/Checked.h"

namespace kvarza {

std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2)
    sum = CheckedAdd<std::uint32_t>(sum, bytes[i] + 256u * bytes[i + 1]);
  if (i < bytes.size()) sum = CheckedAdd<std::uint32_t>(sum, bytes[i]);
  sum = (sum >> 16) + (sum & 0xFFFFu);
  sum += sum >> 16;
  return static_cast<std::uint16_t>(~sum);
}

}  // namespace kvarza
