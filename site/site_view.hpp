#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "site/bar_notices.hpp"
#include "site/hand_offs.hpp"
#include "site/session.hpp"
#include "url/url.hpp"

namespace pelt::site {

// What open_site does with a site view that exists already.
enum class SiteChange {
  keep_page,     // leave it on the page it shows (entering the stored site)
  load_address,  // send it to the address (the user saved another site)
};

// Shows `url` in the site view beneath the bar of `window`: creates the view
// the first time, otherwise loads `url` only for `SiteChange::load_address`.
// Then lays out the window and focuses the site. One step on the UI thread,
// so two callers can never both create the view. The view's hooks keep
// `session` up to date (site_hooks); with the session's `troubles`, a
// server that cannot be reached or a refused certificate gets the
// program's page in the site's place (page_loads.hpp).
Status open_site(platform::Platform& platform, SiteSession& session, std::string_view window,
                 const url::Url& url, SiteChange change);

// The navigation policy. The page itself only ever shows what the site
// address test accepts; its frames are the site's content and may also hold
// inline documents (about:, data:, blob:), but never the program's own pages
// or hosts, local files or other schemes.
bool allows_navigation(const platform::Navigation& navigation);

// A new window the page at `page` asked for: its address goes to the
// default browser when the site address test accepts it and `hand_offs`
// allows one more (a failure to launch is reported in a message box);
// anything else is dropped, and one the bound dropped is counted in the
// bar's notice (with `notices`). True when the address was handed on. On
// the UI thread.
bool open_new_window(platform::Platform& platform, HandOffs& hand_offs, const std::string& address,
                     BarNotices* notices = nullptr, std::string_view page = {});

// The navigation policy as hooks the engine calls on the UI thread:
// navigations as allows_navigation() says, new windows to open_new_window(),
// the user's presses counted by `hand_offs`; with `notices`, windows the
// bound dropped and forms that wanted a new window are said in the bar.
void add_navigation_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                          std::shared_ptr<HandOffs> hand_offs,
                          std::shared_ptr<BarNotices> notices = nullptr);

// The site view's policy, as hooks the engine calls on the UI thread:
// navigations as allows_navigation() says, every new window handed to the
// default browser and refused unless it became a popup (popups.hpp), the
// window title and the badge following the page, every download staged by
// the session's downloads and handed to the default browser, the page's
// full screen, a browser's own keys, zoom per site and find
// (browsing.hpp), with the session's `troubles` the page loads that end
// without a page (page_loads.hpp), and the page's requests to the session's
// handlers, and the session's care of a page whose process ends or hangs
// (page_care.hpp). They keep `session` up to date.
platform::WebViewHooks site_hooks(platform::Platform& platform, SiteSession& session);

}  // namespace pelt::site
