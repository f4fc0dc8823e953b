#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelt::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last label of `domain` (after one trailing dot) is a
// number: all digits, or a "0x" hex form. Such a host must parse as IPv4.
bool ends_in_number(std::string_view domain);

// The IPv4 parser: one to four dot-separated numbers, each decimal, octal
// (leading 0) or hex (0x), the last one filling the remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string serialize_ipv4(std::uint32_t address);

// The IPv6 parser for the text between the brackets, with "::" compression
// and an embedded dotted IPv4 tail.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);
// Lower-case hex, the first longest run of two or more zero pieces written as
// "::", without brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace pelt::url
