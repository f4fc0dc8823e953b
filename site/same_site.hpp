#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelt::site {

// The site a page belongs to, as links are judged by it: its scheme and its
// registrable domain (the name under a public suffix: "example.co.uk" for
// "www.example.co.uk", "alice.github.io" for "docs.alice.github.io"). A host
// without one (an IP address, "localhost", a bare public suffix) is a site
// of its own, and only that host belongs to it (`exact`). Ports do not count.
struct PageSite {
  std::string scheme;  // "http" or "https"
  std::string domain;
  bool exact = false;

  friend bool operator==(const PageSite&, const PageSite&) = default;
};

// The site of an http(s) address, from Debian's public suffix list; nothing
// for other schemes and for what does not parse. Any thread.
std::optional<PageSite> page_site(std::string_view address);

// Whether two http(s) addresses belong to the same site. Any thread.
bool same_site(std::string_view page, std::string_view link);

// What the link script of a document at `address` is told: the JSON text
// {"scheme":"https:","domain":"example.co.uk","exact":false} while links to
// the site stay in the window (`keep`), "null" otherwise or for a page that
// has no site. The script then keeps a link whose host is `domain` or,
// unless `exact`, ends in "." + `domain`.
std::string link_rule(std::string_view address, bool keep);

}  // namespace pelt::site
