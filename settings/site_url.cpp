#include "settings/site_url.hpp"

#include <array>
#include <string>

#include "base/origin.hpp"
#include "base/utf8.hpp"

namespace pelt::settings {
namespace {

// Every code point with the Unicode White_Space property, in UTF-8.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  bool trimmed = true;
  while (trimmed) {
    trimmed = false;
    for (const std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

namespace {

// The runtime serves its pages and takes its commands on these hosts; a
// website must never be given their address. "app.pelt.localhost." names the
// same host to the resolver, so one trailing dot does not slip past.
bool is_reserved_host(std::string_view host) {
  if (host.ends_with('.')) {
    host.remove_suffix(1);
  }
  return host == base::kAssetHost || host == base::kCommandHost;
}

}  // namespace

pelt::Result<url::Url> check_site_url(std::string_view text) {
  // Decode first, so that trimming sees the same characters as the parser.
  const std::string decoded = base::to_valid_utf8(text);
  auto parsed = url::parse_url(trim_white_space(decoded));
  if (!parsed) {
    return pelt::fail(std::string(kIncompleteAddress));
  }
  if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host ||
      parsed->host->empty() || is_reserved_host(*parsed->host)) {
    return pelt::fail(std::string(kUnreachableAddress));
  }
  return parsed;
}

}  // namespace pelt::settings
