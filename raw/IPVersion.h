/*
 * The two IP versions a socket can use, held in one byte.
 */
#pragma once

#include <cstdint>

namespace kvarza {

enum TIPVersion : std::uint8_t { ivIPv4, ivIPv6 };

}  // namespace kvarza
