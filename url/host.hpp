#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::url {

enum class HostKind { kSpecial, kOpaque };

// The host parser: "[…]" as IPv6; for special schemes percent-decoding,
// domain to ASCII, the forbidden domain code points and IPv4 when the domain
// ends in a number; for other schemes an opaque host. Answers the serialized
// host.
pelt::Result<std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace pelt::url
