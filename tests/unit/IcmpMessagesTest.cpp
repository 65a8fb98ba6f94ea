/*
 * Checks the ICMP lookup functions against expected tables. IcmpKindV4 and IcmpKindV6 are swept
 * over all 256 type bytes. IcmpMessageV4 and IcmpMessageV6 are checked on chosen type/code pairs,
 * including the first code past each defined range. An empty optional in an expectation means the
 * function assigns no kind or text. Each loop sets SCOPED_TRACE, so a failure names the type, or
 * type/code pair, that broke.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "icmp/IcmpMessages.h"

namespace kvarza {
namespace {

using TText = std::optional<std::string>;

// Every type missing from the map must yield nullopt, so a new mapping added to IcmpKindV4 needs a
// row here too; for example, type 4 has no row and must give nothing.
TEST(IcmpMessagesTest, IPv4KindOfEveryType) {
  const std::map<int, TReplyStatusKind> kinds = {
      {0, rkEcho},           {8, rkEcho},           {3, rkUnreachable},      {5, rkRedirect},
      {11, rkTtlExpired},    {12, rkParamProblem},  {13, rkTimestamp},       {14, rkTimestamp},
      {15, rkInfoRequest},   {16, rkInfoRequest},   {17, rkMaskRequest},     {18, rkMaskRequest},
      {30, rkTraceroute},    {31, rkConversionFailed}, {32, rkMobileRedirect}, {33, rkWhereAreYou},
      {34, rkIAmHere},       {35, rkMobileRegistration}, {36, rkMobileRegistration},
      {40, rkSecurityFailed},
  };
  // The counter is an int so the loop can end after 255; a uint8_t counter would wrap to 0 and
  // never stop.
  for (int type = 0; type <= 255; ++type) {
    SCOPED_TRACE(type);
    const auto row = kinds.find(type);
    // Both arms of the conditional become std::optional<TReplyStatusKind>, the type the function
    // returns, so EXPECT_EQ compares like with like.
    const auto expected = row == kinds.end() ? std::nullopt : std::optional(row->second);
    EXPECT_EQ(IcmpKindV4(static_cast<std::uint8_t>(type)), expected);
  }
}

// Unlike IPv4, a type not singled out defaults to rkError rather than nothing. The later
// assignments override that default: type 5 stays rkError, while type 129 becomes rkEcho.
TEST(IcmpMessagesTest, IPv6KindOfEveryType) {
  for (int type = 0; type <= 255; ++type) {
    SCOPED_TRACE(type);
    std::optional<TReplyStatusKind> expected = rkError;
    if (type == 1) expected = rkUnreachable;
    if (type == 2) expected = rkTooBig;
    if (type == 3) expected = rkTtlExpired;
    if (type == 4) expected = rkParamProblem;
    if (type == 128 || type == 129) expected = rkEcho;
    if (type >= 130 && type <= 132) expected = std::nullopt;  // the kind stays as it was
    EXPECT_EQ(IcmpKindV6(static_cast<std::uint8_t>(type)), expected);
  }
}

// Type and Code are ints so literals such as 255 need no narrowing in the table; they are cast to
// uint8_t only at the call.
struct TMessageCase {
  int Type;
  int Code;
  TText Text;  // nothing: no text is assigned
};

// For types whose text depends on the code (3, 5, 11, 30, 31, 40), the first undefined code must
// give nothing. For types whose text ignores the code (0, 8, 13–18, 32–36), a nonzero code proves
// it is ignored. Types 4, 39 and 255 are unassigned.
TEST(IcmpMessagesTest, IPv4MessageTable) {
  const std::vector<TMessageCase> cases = {
      {0, 0, "Echo"},
      {0, 255, "Echo"},
      {8, 0, "Echo"},
      {8, 9, "Echo"},
      {3, 0, "net unreachable;"},
      {3, 1, "host unreachable;"},
      {3, 2, "protocol unreachable;"},
      {3, 3, std::nullopt},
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
      {3, 16, std::nullopt},
      {3, 255, std::nullopt},
      {5, 0, "Redirect datagrams for the Network."},
      {5, 1, "Redirect datagrams for the Host."},
      {5, 2, "Redirect datagrams for the Type of Service and Network."},
      {5, 3, "Redirect datagrams for the Type of Service and Host."},
      {5, 4, std::nullopt},
      {5, 255, std::nullopt},
      {11, 0, "time to live exceeded in transit"},
      {11, 1, "fragment reassembly time exceeded."},
      {11, 2, std::nullopt},
      // The code byte is shown, not the pointer.
      {12, 0, "Parameter Problem (offset 0)"},
      {12, 1, "Parameter Problem (offset 1)"},
      {12, 255, "Parameter Problem (offset 255)"},
      {13, 0, "Timestamp"},
      {14, 0, "Timestamp"},
      {15, 0, "Timestamp"},
      {16, 7, "Timestamp"},
      {17, 0, "Address Mask Request"},
      {18, 3, "Address Mask Request"},
      {30, 0, "Outbound Packet successfully forwarded"},
      {30, 1, "No route for Outbound Packet; packet discarded"},
      {30, 2, std::nullopt},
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
      {31, 12, std::nullopt},
      {32, 0, "Mobile Host Redirect"},
      {32, 200, "Mobile Host Redirect"},
      {33, 0, "IPv6 Where-Are-You"},
      {34, 0, "IPv6 I-Am-Here"},
      {35, 0, "IPv6 I-Am-Here"},
      {36, 1, "IPv6 I-Am-Here"},
      {40, 0, "Bad SPI"},
      {40, 1, "Authentication Failed"},
      {40, 2, "Decompression Failed"},
      {40, 3, "Decryption Failed"},
      {40, 4, "Need Authentication"},
      {40, 5, "Need Authorization"},
      {40, 6, std::nullopt},
      {4, 0, std::nullopt},
      {39, 0, std::nullopt},
      {255, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace reads like "3/16", naming the failing row.
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Code));
    EXPECT_EQ(IcmpMessageV4(static_cast<std::uint8_t>(c.Type), static_cast<std::uint8_t>(c.Code)), c.Text);
  }
}

// Value is a signed 32-bit number that the function writes into the MTU or offset text.
struct TMessageV6Case {
  int Type;
  int Code;
  std::int32_t Value;
  TText Text;
};

// Type 2 ignores its code and embeds Value, so 2/9 with 65536 still reads "MTU = 65536". Type 1
// has a gap at code 2 between defined codes. Only types 1–4, 128 and 129 have text; 130 and 135
// give nothing.
TEST(IcmpMessagesTest, IPv6MessageTable) {
  const std::vector<TMessageV6Case> cases = {
      {1, 0, 0, "no route to destination"},
      {1, 1, 0, "Communication Administratively Prohibited"},
      {1, 2, 0, std::nullopt},
      {1, 3, 0, "host unreachable;"},
      {1, 4, 0, "protocol unreachable;"},
      {1, 5, 0, "source address failed ingress/egress policy"},
      {1, 6, 0, "reject route to destination"},
      {1, 7, 0, std::nullopt},
      {2, 0, 1280, "Packet Too Big (MTU = 1280)"},
      {2, 9, 65536, "Packet Too Big (MTU = 65536)"},
      {3, 0, 0, "hop limit exceeded in transit"},
      {3, 1, 0, "fragment reassembly time exceeded."},
      {3, 2, 0, std::nullopt},
      {4, 0, 6, "erroneous header field encountered (offset 6)"},
      {4, 1, 40, "unrecognized Next Header type encountered (offset 40)"},
      {4, 2, 48, "unrecognized IPv6 option encountered (offset 48)"},
      // The value is shown as a signed 32-bit number.
      {4, 0, -1, "erroneous header field encountered (offset -1)"},
      {2, 0, INT32_MIN, "Packet Too Big (MTU = -2147483648)"},
      {4, 3, 0, std::nullopt},
      {128, 0, 0, "Echo"},
      {129, 0, 0, "Echo"},
      {129, 77, 0, "Echo"},
      {0, 0, 0, std::nullopt},
      {5, 0, 0, std::nullopt},
      {127, 0, 0, std::nullopt},
      {130, 0, 0, std::nullopt},
      {135, 0, 0, std::nullopt},
      {255, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Code));
    // Value is passed through unchanged, while type and code are narrowed to bytes.
    EXPECT_EQ(IcmpMessageV6(static_cast<std::uint8_t>(c.Type), static_cast<std::uint8_t>(c.Code), c.Value), c.Text);
  }
}

}  // namespace
}  // namespace kvarza
