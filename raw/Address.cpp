/*
 * Parses and formats IPv4 and IPv6 address literals as byte arrays in network order.
 * ParseIPv4Literal splits on dots and tolerates blanks around each octet. ParseIPv6Literal splits
 * at "::", turns each side into 16-bit groups with ParseGroups, fills the gap with zero groups and
 * accepts a strict dotted quad as the last two groups. The parsers return nothing on malformed
 * input; the formatters write decimal octets and eight uppercase hex groups.
 */
#include "raw/Address.h"

#include <cstdio>
#include <vector>

namespace kvarza {

namespace {

// Only spaces and tabs are stripped, and only at the two ends.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A decimal number from 0 to 255; leading zeros do not change it ("010" is 10).
std::optional<std::uint8_t> ParseOctet(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // The check follows every digit, so a long run of digits stops before the unsigned value can
    // overflow; "256" fails at its third digit.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

std::optional<std::uint16_t> ParseHexGroup(std::string_view s) {
  // Four hex digits at most keep the value within 16 bits, so the cast below loses nothing; an
  // empty piece, such as the one a trailing colon leaves, fails.
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

// Strict dotted quad for the tail of an IPv6 literal.
std::optional<TIPv4Bytes> ParseDottedTail(std::string_view s) {
  TIPv4Bytes out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto dot = s.find('.');
    // The fourth piece takes the whole rest, so "1.2.3.4.5" leaves "4.5", which ParseOctet
    // rejects; unlike the IPv4 parser, no blanks are trimmed.
    const auto piece = i < 3 ? s.substr(0, dot) : s;
    if (i < 3 && dot == std::string_view::npos) return std::nullopt;
    const auto octet = ParseOctet(piece);
    if (!octet) return std::nullopt;
    out[i] = *octet;
    if (i < 3) s.remove_prefix(dot + 1);
  }
  return out;
}

// Groups of one side of "::"; a dotted tail is allowed only where the caller says so.
std::optional<std::vector<std::uint16_t>> ParseGroups(std::string_view s, bool tailAllowed) {
  std::vector<std::uint16_t> groups;
  // An empty side, as in "::1" or "fe80::", contributes no groups.
  if (s.empty()) return groups;
  while (true) {
    const auto colon = s.find(':');
    const auto piece = s.substr(0, colon);
    if (colon == std::string_view::npos && tailAllowed && piece.find('.') != std::string_view::npos) {
      const auto tail = ParseDottedTail(piece);
      if (!tail) return std::nullopt;
      groups.push_back(static_cast<std::uint16_t>((*tail)[0] << 8 | (*tail)[1]));
      groups.push_back(static_cast<std::uint16_t>((*tail)[2] << 8 | (*tail)[3]));
      return groups;
    }
    const auto group = ParseHexGroup(piece);
    if (!group) return std::nullopt;
    groups.push_back(*group);
    if (colon == std::string_view::npos) return groups;
    s.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<TIPv4Bytes> ParseIPv4Literal(std::string_view text) {
  TIPv4Bytes out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto dot = text.find('.');
    const auto piece = text.substr(0, dot);
    // Blanks are trimmed per piece, so " 10 .0.0.1" parses as 10.0.0.1.
    const auto octet = ParseOctet(TrimBlanks(piece));
    if (!octet) return std::nullopt;
    out[i] = *octet;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  // Text left after the fourth octet, such as a fifth piece, rejects the literal; fewer than four
  // pieces fail earlier on an empty piece.
  if (!text.empty()) return std::nullopt;
  return out;
}

std::optional<TIPv6Bytes> ParseIPv6Literal(std::string_view text) {
  const auto gap = text.find("::");
  std::vector<std::uint16_t> groups;
  if (gap == std::string_view::npos) {
    auto all = ParseGroups(text, true);
    if (!all || all->size() != 8) return std::nullopt;
    groups = std::move(*all);
  } else {
    const auto headText = text.substr(0, gap);
    const auto tailText = text.substr(gap + 2);
    if (tailText.find("::") != std::string_view::npos) return std::nullopt;
    auto head = ParseGroups(headText, false);
    auto tail = ParseGroups(tailText, true);
    // At most seven groups besides the gap, so "::" always stands for at least one zero group;
    // "fe80::1" gives one head group, one tail group and six zeros between them.
    if (!head || !tail || head->size() + tail->size() > 7) return std::nullopt;
    groups = std::move(*head);
    groups.resize(8 - tail->size(), 0);
    groups.insert(groups.end(), tail->begin(), tail->end());
  }
  TIPv6Bytes out{};
  for (std::size_t i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
  }
  return out;
}

std::string FormatIPv4(std::span<const std::uint8_t, 4> a) {
  return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
         std::to_string(a[3]);
}

std::string FormatIPv6(std::span<const std::uint8_t, 16> a) {
  std::string text;
  for (std::size_t i = 0; i < 8; ++i) {
    char group[8];
    // Each group is uppercase hex without leading zeros, and zero runs are not compressed, so the
    // loopback address comes out as "0:0:0:0:0:0:0:1".
    std::snprintf(group, sizeof group, "%X", static_cast<unsigned>(a[2 * i] << 8 | a[2 * i + 1]));
    if (i > 0) text += ':';
    text += group;
  }
  return text;
}

}  // namespace kvarza
