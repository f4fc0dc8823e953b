#pragma once

// Where the site view is: on a page of the saved site, or away on another
// site's (a provider's sign-in after a redirect, a page a frame sent the
// window to). Away, the bar names the page's host and its connection in the
// words of a popup's bar, and offers the way back.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "platform/popups.hpp"
#include "site/page_loads.hpp"

namespace pelt::site {

// What the bar says of the page at `page` while `saved` is the saved
// site's address: nothing while the page is of the same site (scheme and
// registrable domain), else its host and connection. A page that is no
// web page (about:blank, an error page) says nothing either.
std::optional<platform::PopupBar> away_from_site(std::string_view page, std::string_view saved,
                                                 ConnectionState connection);

// The argument of the shell page's showConnection for that page: null, a
// chip for a certificate the user trusted, or where the view is.
nlohmann::ordered_json bar_connection(std::string_view page, std::string_view saved,
                                      ConnectionState connection);

}  // namespace pelt::site
