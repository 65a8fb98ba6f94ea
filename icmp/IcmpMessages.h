// The classification tables of received ICMP and ICMPv6 messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "icmp/ReplyStatus.h"
#include "raw/NetExceptions.h"

namespace kvarza {

KVARZA_EXCEPTION(EIcmpException, ENetException, "");

// The kind of an ICMP type; nothing for a type the IPv4 decoder refuses.
std::optional<TReplyStatusKind> IcmpKindV4(std::uint8_t type) noexcept;
// The status message for an ICMP type and code; nothing where none is assigned. The
// redirect's gateway is not part of the message and is set by the decoder.
std::optional<std::string> IcmpMessageV4(std::uint8_t type, std::uint8_t code);

// The kind of an ICMPv6 type; nothing where the kind stays as it was (130 to 132).
std::optional<TReplyStatusKind> IcmpKindV6(std::uint8_t type) noexcept;
// The message for an ICMPv6 type and code; value is bytes 4 to 7 of the message in
// network order as a signed number (the MTU, or the pointer).
std::optional<std::string> IcmpMessageV6(std::uint8_t type, std::uint8_t code, std::int32_t value);

}  // namespace kvarza
