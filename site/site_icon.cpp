/*
 * Keeps the program's icon in step with the icon links of the site's page. links_changed chooses
 * an address and either uses remembered images or starts a fetch, whose answer arrives in fetched.
 * wanted_ ties the two together: it holds the address last chosen, and an answer for another one
 * is ignored.
 */
#include "site/site_icon.hpp"

#include <algorithm>

#include "platform/desktop_services.hpp"
#include "platform/ui_thread.hpp"
#include "site/page_icon_policy.hpp"

namespace pelt::site {

SiteIcon::SiteIcon(platform::Platform& platform, std::string view)
    : platform_(platform), view_(std::move(view)) {}

void SiteIcon::links_changed(const platform::PageIconLinks& links) {
  platform::require_ui_thread(platform_.loop);
  const std::string address = choose_page_icon(links);
  if (address == wanted_)
    return;
  wanted_ = address;
  const auto known = std::ranges::find(
      remembered_, address, &std::pair<std::string, std::vector<platform::Image>>::first);
  // A fetch still running for the previous address is stopped first, as its result is no longer
  // wanted.
  if (address.empty() || known != remembered_.end()) {
    (void)platform_.views.stop_icon_fetch(view_);
    platform_.desktop.set_program_icon(address.empty() ? std::vector<platform::Image>{}
                                                       : known->second);
    return;
  }
  // The callback holds only a weak reference, so a pending fetch does not keep this object alive.
  const auto started = platform_.views.fetch_icon(
      view_, address, page_icon_limits(),
      [weak = weak_from_this(), address](Result<std::vector<platform::Image>> icon) {
        if (auto self = weak.lock())
          self->fetched(address, std::move(icon));
      });
  // A fetch that could not start takes the same path as one that failed.
  if (!started)
    fetched(address, std::unexpected(started.error()));
}

void SiteIcon::fetched(const std::string& address, Result<std::vector<platform::Image>> icon) {
  platform::require_ui_thread(platform_.loop);
  // The view drops a fetch it was told to replace; this only guards
  // against one that answers all the same.
  if (address != wanted_)
    return;
  if (!icon) {
    // Forgetting the address lets the next report of the same links try again instead of stopping
    // at the equality check.
    wanted_.clear();
    platform_.desktop.set_program_icon({});
    return;
  }
  // Newest first, so the icon fetched longest ago drops off the end; reusing one does not move it
  // forward.
  remembered_.emplace_front(address, *icon);
  if (remembered_.size() > kRememberedIcons)
    remembered_.pop_back();
  platform_.desktop.set_program_icon(*icon);
}

void add_icon_hooks(platform::WebViewHooks& hooks, platform::Platform& platform, std::string view) {
  // The hook owns the object, and shared ownership is what weak_from_this needs.
  auto icon = std::make_shared<SiteIcon>(platform, std::move(view));
  hooks.metadata.icon_links = [icon](const platform::PageIconLinks& links) {
    icon->links_changed(links);
  };
}

}  // namespace pelt::site
