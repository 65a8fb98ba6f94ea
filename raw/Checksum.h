// The Internet checksum: the 16-bit ones'-complement sum over byte pairs. A pair at i,
// i+1 is the word b[i] + 256 * b[i+1]; an odd last byte is a word of its own. The result
// stored low byte first is the checksum in network order, whatever the processor's order.
#pragma once

#include <cstdint>
#include <span>

namespace kvarza {

// Raises EIntOverflow when the 32-bit sum would overflow (inputs above 131,074 bytes).
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);

}  // namespace kvarza
