/*
 * Table-driven checks of the IPv4 and IPv6 literal parsers and of the address formatters, where an
 * empty optional means the text must be rejected. IPv6 results go through FormatIPv6, so one
 * expected string covers both the parse and the canonical text, and a separate test pins the byte
 * layout.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "raw/Address.h"

namespace kvarza {
namespace {

struct TIPv4Case {
  std::string Text;
  std::optional<TIPv4Bytes> Expected;
};

// The cases fix the IPv4 rules. Spaces and tabs may surround each piece but not split a number,
// and one trailing dot is allowed but not two. Leading zeros are allowed, yet "0256" still means
// 256 and fails. Every piece must be present and lie within 0 to 255.
TEST(AddressTest, IPv4LiteralTest) {
  const std::vector<TIPv4Case> cases = {
      {"10.0.0.1", TIPv4Bytes{10, 0, 0, 1}},
      {"0.0.0.0", TIPv4Bytes{0, 0, 0, 0}},
      {"255.255.255.255", TIPv4Bytes{255, 255, 255, 255}},
      {"192.168.1.1", TIPv4Bytes{192, 168, 1, 1}},
      // A single dot ends the fourth piece.
      {"10.0.0.1.", TIPv4Bytes{10, 0, 0, 1}},
      {" 10 .0. 0 .1 ", TIPv4Bytes{10, 0, 0, 1}},
      {"\t10.0.0.1", TIPv4Bytes{10, 0, 0, 1}},
      // Leading zeros do not change a number.
      {"010.0.0.0001", TIPv4Bytes{10, 0, 0, 1}},
      {"10.0.0.0256", std::nullopt},
      {"10.0.0", std::nullopt},
      {"10.0.0.1.5", std::nullopt},
      {"10.0.0.1..", std::nullopt},
      {"10.0.0.256", std::nullopt},
      {"10..0.1", std::nullopt},
      {".10.0.0.1", std::nullopt},
      {"10.0.0.-1", std::nullopt},
      {"10.0.0.1a", std::nullopt},
      {"1 0.0.0.1", std::nullopt},
      {"10.0.0. ", std::nullopt},
      {"", std::nullopt},
      {"...", std::nullopt},
      {"kvarza.example", std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotes make leading and trailing whitespace visible in a failure report.
    SCOPED_TRACE("\"" + c.Text + "\"");
    EXPECT_EQ(ParseIPv4Literal(c.Text), c.Expected);
  }
}

struct TIPv6Case {
  std::string Text;
  std::optional<std::string> Full;  // the literal rewritten as address text
};

// The cases fix the IPv6 rules. "::" must stand for at least one zero group and may appear once. A
// dotted IPv4 tail fills the last two groups and must come last, so six groups plus a tail leave
// no room for "::". A group has at most four hex digits, and a zone suffix is refused.
TEST(AddressTest, IPv6LiteralForms) {
  const std::vector<TIPv6Case> cases = {
      {"FE80:0:0:0:20C:29FF:FE12:3456", "FE80:0:0:0:20C:29FF:FE12:3456"},
      {"fe80:0000:0000:0000:020c:29ff:fe12:3456", "FE80:0:0:0:20C:29FF:FE12:3456"},
      {"fe80::20c:29ff:fe12:3456", "FE80:0:0:0:20C:29FF:FE12:3456"},
      {"::", "0:0:0:0:0:0:0:0"},
      {"::1", "0:0:0:0:0:0:0:1"},
      {"fd7e::", "FD7E:0:0:0:0:0:0:0"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
      {"1:2::7:8", "1:2:0:0:0:0:7:8"},
      {"::ffff:192.168.1.1", "0:0:0:0:0:FFFF:C0A8:101"},
      {"0:0:0:0:0:ffff:10.0.0.1", "0:0:0:0:0:FFFF:A00:1"},
      {"64:ff9b::255.255.255.255", "64:FF9B:0:0:0:0:FFFF:FFFF"},
      {"", std::nullopt},
      {":", std::nullopt},
      {":::", std::nullopt},
      {"1:2:3:4:5:6:7", std::nullopt},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"1:2:3:4:5:6:7:8::", std::nullopt},
      {"::1:2:3:4:5:6:7:8", std::nullopt},
      {"1:2:3:4:5:6::1.2.3.4", std::nullopt},
      {"1::2::3", std::nullopt},
      {":1:2:3:4:5:6:7:8", std::nullopt},
      {"1:2:3:4:5:6:7:8:", std::nullopt},
      {"12345::", std::nullopt},
      {"g::1", std::nullopt},
      {"::1.2.3", std::nullopt},
      {"::1.2.3.256", std::nullopt},
      {"::1.2.3.4.5", std::nullopt},
      {"1.2.3.4::", std::nullopt},
      {"::1.2.3.4:5", std::nullopt},
      {"10.0.0.1", std::nullopt},
      {"localhost", std::nullopt},
      {"fe80::1%eth0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.Text + "\"");
    const auto parsed = ParseIPv6Literal(c.Text);
    // ASSERT stops the whole test at the first case whose acceptance differs, so *c.Full is never
    // read when it is empty.
    ASSERT_EQ(parsed.has_value(), c.Full.has_value());
    if (parsed) {
      EXPECT_EQ(FormatIPv6(*parsed), *c.Full);
    }
  }
}

TEST(AddressTest, IPv6GroupsLieInNetworkOrder) {
  // Each group's high byte comes first: 20c becomes 0x02, 0x0C.
  const TIPv6Bytes expected{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x0C, 0x29, 0xFF, 0xFE, 0x12, 0x34, 0x56};
  EXPECT_EQ(ParseIPv6Literal("fe80::20c:29ff:fe12:3456"), expected);
  const TIPv6Bytes mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 1, 1};
  EXPECT_EQ(ParseIPv6Literal("::ffff:192.168.1.1"), mapped);
}

TEST(AddressTest, AddressTextIsDecimalOrUpperCaseHexWithoutLeadingZerosNeverShortened) {
  EXPECT_EQ(FormatIPv4(TIPv4Bytes{192, 168, 1, 1}), "192.168.1.1");
  EXPECT_EQ(FormatIPv4(TIPv4Bytes{0, 0, 0, 0}), "0.0.0.0");
  EXPECT_EQ(FormatIPv4(TIPv4Bytes{10, 0, 20, 255}), "10.0.20.255");
  EXPECT_EQ(FormatIPv6(TIPv6Bytes{}), "0:0:0:0:0:0:0:0");
  TIPv6Bytes all{};
  all.fill(0xFF);
  EXPECT_EQ(FormatIPv6(all), "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF");
  // Each pair of bytes forms one group, high byte first: 0x00 0x01 gives "1" and 0x0F 0xFF gives
  // "FFF". The zero groups stay written out.
  const TIPv6Bytes mixed{0x00, 0x01, 0x00, 0x10, 0x01, 0x00, 0xAB, 0xCD, 0, 0, 0, 0, 0x0F, 0xFF, 0xF0, 0x00};
  EXPECT_EQ(FormatIPv6(mixed), "1:10:100:ABCD:0:0:FFF:F000");
}

}  // namespace
}  // namespace kvarza
