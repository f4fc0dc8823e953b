/*
 * Accepts a proxy setting that is the direct word or one of two schemes followed by a host and
 * port, and otherwise returns the message to show. After the scheme is cut off, the rest is split
 * at its last colon and the two sides are tested separately. An empty optional means the value is
 * fine.
 */
#include "settings/proxy_address.hpp"

#include <algorithm>
#include <array>

#include "base/json_text.hpp"

namespace pelt::settings {
namespace {

bool is_host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The limit of five digits keeps the sum at 99999 or below, so it can't overflow before the range
// test; "0" and "65536" are both refused.
bool is_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || !std::ranges::all_of(digits, is_digit))
    return false;
  unsigned value = 0;
  for (char digit : digits) value = value * 10 + static_cast<unsigned>(digit - '0');
  return value >= 1 && value <= 65535;
}

// "host:port", "[v6]:port".
bool is_host_and_port(std::string_view rest) {
  // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:8080" splits
  // into "[::1]" and "8080". Without brackets, "::1:8080" leaves the host "::1", which fails
  // because a colon is not a host byte.
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || !is_port(rest.substr(colon + 1)))
    return false;
  const std::string_view host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string_view inside = host.substr(1, host.size() - 2);
    return std::ranges::all_of(inside, [](char c) {
      return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
             c == '.';
    });
  }
  return !host.empty() && std::ranges::all_of(host, is_host_byte);
}

}  // namespace

std::optional<std::string> proxy_fault(std::string_view value) {
  if (value == kDirectProxy)
    return {};
  constexpr std::array<std::string_view, 2> kSchemes = {"http://", "socks5://"};
  for (std::string_view scheme : kSchemes) {
    if (!value.starts_with(scheme))
      continue;
    const std::string_view rest = value.substr(scheme.size());
    // Not echoed: the text holds a password.
    if (rest.find('@') != std::string_view::npos) {
      return std::string{
          "invalid value: a proxy address with a user name or password, expected "
          "one without (the settings file is plain text)"};
    }
    if (is_host_and_port(rest))
      return {};
    // No value can start with both schemes, so once one has matched there is no other to try and
    // the general message follows.
    break;
  }
  return "invalid value: string " + base::json_quote(value) +
         ", expected \"direct\", http://host:port or socks5://host:port";
}

}  // namespace pelt::settings
