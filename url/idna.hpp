#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::url {

// The URL Standard's "domain to ASCII" with beStrict false: UTS #46
// processing (non-transitional, CheckBidi, CheckJoiners, no STD3 rules, no
// hyphen or DNS length checks) of a UTF-8 domain. Answers the lower-case
// ASCII domain, or failure for disallowed code points, bad Punycode, broken
// bidi or joiner rules, or an empty result.
pelt::Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace pelt::url
