// Address literals and address text. IPv4 text is dotted decimal; IPv6 text is always
// the eight upper-case hexadecimal groups, never shortened (FE80:0:0:0:20C:29FF:FE12:3456).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvarza {

using TIPv4Bytes = std::array<std::uint8_t, 4>;
using TIPv6Bytes = std::array<std::uint8_t, 16>;

// The literal test of IPv4 lookups: four pieces separated by ".", each (blanks around it
// removed) a decimal number from 0 to 255, nothing after the fourth piece; a single dot
// may end the fourth. Gives the address in wire order, or nothing for a non-literal.
std::optional<TIPv4Bytes> ParseIPv4Literal(std::string_view text);

// An IPv6 literal: eight groups, the "::" shorthand, or a dotted IPv4 tail.
std::optional<TIPv6Bytes> ParseIPv6Literal(std::string_view text);

std::string FormatIPv4(std::span<const std::uint8_t, 4> address);
std::string FormatIPv6(std::span<const std::uint8_t, 16> address);

}  // namespace kvarza
