// libFuzzer harness for the URL parser and the site address test.
//
// Beyond "no crash, no sanitizer report" it checks what the URL Standard
// guarantees: a parsed URL serializes to ASCII, and parsing that serialization
// gives the same URL again. The site address test must agree with itself on
// its own answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "settings/site_url.hpp"
#include "url/url.hpp"

using pelt::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = pelt::fuzz::as_text(data, size);

  const auto url = pelt::url::parse_url(input);
  if (url) {
    const std::string href = url->href();
    for (const char c : href) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        fail("href is not ASCII", input, href);
      }
    }
    const auto again = pelt::url::parse_url(href);
    if (!again) {
      fail("href does not parse again", input, href);
    }
    if (again->href() != href) {
      fail("href is not stable", input, href + " -> " + again->href());
    }
    if (!(*again == *url)) {
      fail("reparsed URL differs", input, href);
    }
    (void)url->origin();
  }

  const auto site = pelt::settings::check_site_url(input);
  if (site) {
    if (site->scheme != "http" && site->scheme != "https") {
      fail("site test let a non-web scheme through", input, site->href());
    }
    if (!site->host || site->host->empty()) {
      fail("site test let an empty host through", input, site->href());
    }
    const auto again = pelt::settings::check_site_url(site->href());
    if (!again || again->href() != site->href()) {
      fail("site test refuses its own answer", input, site->href());
    }
  } else if (site.error() != pelt::settings::kIncompleteAddress &&
             site.error() != pelt::settings::kUnreachableAddress) {
    fail("site test gave an unknown message", input, site.error());
  }
  return 0;
}
