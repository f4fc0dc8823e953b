#include "url/host.hpp"

#include "base/utf8.hpp"
#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"

namespace pelt::url {
namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

pelt::Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return pelt::fail("invalid host");
    }
  }
  std::string out;
  append_percent_encoded(out, input, EncodeSet::kC0Control);
  return out;
}

}  // namespace

pelt::Result<std::string> parse_host(std::string_view input, HostKind kind) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) {
      return pelt::fail("invalid IPv6 address");
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
      return pelt::fail("invalid IPv6 address");
    }
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (kind == HostKind::kOpaque) {
    return parse_opaque_host(input);
  }
  // Percent-decoded bytes that are not UTF-8 become U+FFFD, which domain to
  // ASCII refuses.
  const std::string domain = base::to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) {
    return ascii;
  }
  for (const char c : *ascii) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || is_forbidden_domain_code_point(byte)) {
      return pelt::fail("invalid host");
    }
  }
  if (ends_in_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) {
      return pelt::fail("invalid IPv4 address");
    }
    return serialize_ipv4(*address);
  }
  return ascii;
}

}  // namespace pelt::url
