#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelt::settings {

// The `proxy` member's word for "no proxy at all".
inline constexpr std::string_view kDirectProxy = "direct";

// What is wrong with a text as the `proxy` member, if anything. Allowed:
// "direct", or "http://host:port" / "socks5://host:port" with nothing more
// (no path, no spaces). A user name or password in the address is refused:
// the settings file is plain text, no place for a secret.
std::optional<std::string> proxy_fault(std::string_view value);

}  // namespace pelt::settings
