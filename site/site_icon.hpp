#pragma once

// The site's icon stands for the program on the desktop (its windows, the
// tray icon, notifications). The site view reports its page's icon links;
// this picks one (page_icon_policy.hpp), has the view fetch it within the
// program's bounds and shows what came of it, or the program's own icon
// when the page has none that can be used.

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "platform/web_views.hpp"

namespace pelt::site {

// Icons shown lately, by address: a page that switches between two (a dot
// for unread messages) does not have them fetched again.
inline constexpr std::size_t kRememberedIcons = 4;

// The icon of the pages one view shows. UI thread only.
class SiteIcon : public std::enable_shared_from_this<SiteIcon> {
 public:
  SiteIcon(platform::Platform& platform, std::string view);

  // The view's page named these icon links (WebViewHooks::metadata.icon_links).
  void links_changed(const platform::PageIconLinks& links);

 private:
  void fetched(const std::string& address, Result<std::vector<platform::Image>> icon);

  platform::Platform& platform_;
  std::string view_;
  // The address chosen last; empty when none is, or its fetch failed (the
  // next report that names it tries again).
  std::string wanted_;
  std::deque<std::pair<std::string, std::vector<platform::Image>>> remembered_;
};

// Sets `hooks`' icon_links hook to follow the icon of view `view`'s pages.
void add_icon_hooks(platform::WebViewHooks& hooks, platform::Platform& platform, std::string view);

}  // namespace pelt::site
