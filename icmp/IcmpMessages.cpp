/*
 * Maps a received ICMP or ICMPv6 type to its reply kind, and a type and code pair to a status
 * text. Two constant tables hold the texts. Lookup scans one of them in order, takes the first row
 * whose type matches and whose code matches or is AnyCode, and fills that row's single "%d" with a
 * number the caller picks. The two kind functions are plain switches but treat unknown types
 * differently: the IPv4 one gives nothing, which DecodeReplyV4 turns into an exception, while the
 * IPv6 one gives rkError for any unlisted type and nothing only for 130 to 132.
 */
#include "icmp/IcmpMessages.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace kvarza {

namespace {

// Real code bytes are 0 to 255, so this value can never collide with one and only marks a wildcard
// row.
constexpr int AnyCode = -1;

// Lookup stops at the first match, so a row with a specific code must come before an AnyCode row
// of the same type, or it is never reached.
struct TMessageRow {
  std::uint8_t Type;
  int Code;  // AnyCode matches every code
  std::string_view Text;
};

// Where a type and code have no row, no message is assigned.
constexpr auto kMessagesV4 = std::to_array<TMessageRow>({
    {0, AnyCode, "Echo"},
    {8, AnyCode, "Echo"},
    {3, 0, "net unreachable;"},
    {3, 1, "host unreachable;"},
    {3, 2, "protocol unreachable;"},
    {3, 4, "Fragmentation Needed and Don't Fragment was Set"},
    {3, 5, "Source Route Failed"},
    {3, 6, "Destination Network Unknown"},
    {3, 7, "Destination Host Unknown"},
    {3, 8, "Source Host Isolated"},
    {3, 9, "Communication with Destination Network is Administratively Prohibited"},
    {3, 10, "Communication with Destination Host is Administratively Prohibited"},
    {3, 11, "Destination Network Unreachable for Type of Service"},
    {3, 12, "Destination Host Unreachable for Type of Service"},
    {3, 13, "Communication Administratively Prohibited"},
    {3, 14, "Host Precedence Violation"},
    {3, 15, "Precedence cutoff in effect"},
    {5, 0, "Redirect datagrams for the Network."},
    {5, 1, "Redirect datagrams for the Host."},
    {5, 2, "Redirect datagrams for the Type of Service and Network."},
    {5, 3, "Redirect datagrams for the Type of Service and Host."},
    {11, 0, "time to live exceeded in transit"},
    {11, 1, "fragment reassembly time exceeded."},
    {12, AnyCode, "Parameter Problem (offset %d)"},
    {13, AnyCode, "Timestamp"},
    {14, AnyCode, "Timestamp"},
    {15, AnyCode, "Timestamp"},
    {16, AnyCode, "Timestamp"},
    {17, AnyCode, "Address Mask Request"},
    {18, AnyCode, "Address Mask Request"},
    {30, 0, "Outbound Packet successfully forwarded"},
    {30, 1, "No route for Outbound Packet; packet discarded"},
    {31, 0, "Outbound Packet successfully forwarded"},
    {31, 1, "No route for Outbound Packet; packet discarded"},
    {31, 2, "Unknown mandatory option present"},
    {31, 3, "Known unsupported option present"},
    {31, 4, "Unsupported transport protocol"},
    {31, 5, "Overall length exceeded"},
    {31, 6, "IP header length exceeded"},
    {31, 7, "Transport protocol > 255"},
    {31, 8, "Port conversion out of range"},
    {31, 9, "Transport header length exceeded"},
    {31, 10, "32 Bit Rollover missing and ACK set"},
    {31, 11, "Unknown mandatory transport option present"},
    {32, AnyCode, "Mobile Host Redirect"},
    {33, AnyCode, "IPv6 Where-Are-You"},
    {34, AnyCode, "IPv6 I-Am-Here"},
    {35, AnyCode, "IPv6 I-Am-Here"},
    {36, AnyCode, "IPv6 I-Am-Here"},
    {40, 0, "Bad SPI"},
    {40, 1, "Authentication Failed"},
    {40, 2, "Decompression Failed"},
    {40, 3, "Decryption Failed"},
    {40, 4, "Need Authentication"},
    {40, 5, "Need Authorization"},
});

// Type 1 code 2 has no row, so such a message gets no text, and the reply status keeps whatever
// message an earlier ping left in it.
constexpr auto kMessagesV6 = std::to_array<TMessageRow>({
    {1, 0, "no route to destination"},
    {1, 1, "Communication Administratively Prohibited"},
    {1, 3, "host unreachable;"},
    {1, 4, "protocol unreachable;"},
    {1, 5, "source address failed ingress/egress policy"},
    {1, 6, "reject route to destination"},
    {2, AnyCode, "Packet Too Big (MTU = %d)"},
    {3, 0, "hop limit exceeded in transit"},
    {3, 1, "fragment reassembly time exceeded."},
    {4, 0, "erroneous header field encountered (offset %d)"},
    {4, 1, "unrecognized Next Header type encountered (offset %d)"},
    {4, 2, "unrecognized IPv6 option encountered (offset %d)"},
    {128, AnyCode, "Echo"},
    {129, AnyCode, "Echo"},
});

std::optional<std::string> Lookup(std::span<const TMessageRow> table, std::uint8_t type,
                                  std::uint8_t code, std::int32_t value) {
  const auto row = std::find_if(table.begin(), table.end(), [&](const TMessageRow& r) {
    return r.Type == type && (r.Code == AnyCode || r.Code == code);
  });
  // No row means no text, and the decoders then leave StatusMessage as it was.
  if (row == table.end()) return std::nullopt;
  std::string text(row->Text);
  // Only the first "%d" is replaced, and texts without one come back unchanged; type 2 with value
  // 1280 gives "Packet Too Big (MTU = 1280)".
  if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

}  // namespace

std::optional<TReplyStatusKind> IcmpKindV4(std::uint8_t type) noexcept {
  switch (type) {
    case 0: case 8: return rkEcho;
    case 3: return rkUnreachable;
    case 5: return rkRedirect;
    case 11: return rkTtlExpired;
    case 12: return rkParamProblem;
    case 13: case 14: return rkTimestamp;
    case 15: case 16: return rkInfoRequest;
    case 17: case 18: return rkMaskRequest;
    case 30: return rkTraceroute;
    case 31: return rkConversionFailed;
    case 32: return rkMobileRedirect;
    case 33: return rkWhereAreYou;
    case 34: return rkIAmHere;
    case 35: case 36: return rkMobileRegistration;
    case 40: return rkSecurityFailed;
    default: return std::nullopt;
  }
}

// Type 12 with code 1 yields "Parameter Problem (offset 1)"; type 3 with code 3 has no row and
// yields nothing.
std::optional<std::string> IcmpMessageV4(std::uint8_t type, std::uint8_t code) {
  // The parameter problem shows its code byte, not the pointer.
  return Lookup(kMessagesV4, type, code, code);
}

std::optional<TReplyStatusKind> IcmpKindV6(std::uint8_t type) noexcept {
  switch (type) {
    case 1: return rkUnreachable;
    case 2: return rkTooBig;
    case 3: return rkTtlExpired;
    case 4: return rkParamProblem;
    case 128: case 129: return rkEcho;
    // Returning nothing leaves the kind that DecodeReply set before calling the decoder, which is
    // rkError.
    case 130: case 131: case 132: return std::nullopt;
    // Any other unlisted type, such as 133, is classified as rkError and decoded, not refused as
    // in IPv4.
    default: return rkError;
  }
}

std::optional<std::string> IcmpMessageV6(std::uint8_t type, std::uint8_t code, std::int32_t value) {
  return Lookup(kMessagesV6, type, code, value);
}

}  // namespace kvarza
