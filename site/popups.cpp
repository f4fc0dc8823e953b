/*
 * Decides whether a page may open a popup, counts the popups of each origin, and builds the
 * window, page hooks and bar text for those that open. A window passes through wanted, which takes
 * a slot in taken_, then held if it starts blank, then requested, which answers the reply with a
 * window or with nothing. The slot goes back through release when the request is refused, the
 * window is dropped or it closes. Callbacks that may run after the Popups object is gone check the
 * shared alive_ flag before they touch it.
 */
#include "site/popups.hpp"

#include <algorithm>
#include <utility>

#include "platform/event_loop.hpp"
#include "platform/page_requests.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "site/site_view.hpp"
#include "url/url.hpp"

namespace pelt::site {

using platform::PermissionState;
using platform::PopupChance;

namespace {

// The default port of the schemes a popup may show.
bool default_port(const url::Url& url) {
  // False only when a port is present, which is what lets popup_bar dereference the port after
  // this check. Port 443 on http is not a default and gets shown.
  return !url.port || (url.scheme == "https" && *url.port == 443) ||
         (url.scheme == "http" && *url.port == 80);
}

}  // namespace

// The lower bound is applied first and the room last, so the room wins on a small screen. Asking
// 200 x 900 in a room of 1000 x 700 gives 400 x 668, the height losing 32 to the bar; in a room
// 300 wide the width is 300, below kSmallestPopup.
base::LogicalSize popup_size(base::LogicalSize asked, base::LogicalSize room) {
  const double room_width = std::max(room.width, 1.0);
  // A room lower than the bar would give a negative height; the floor of 1 keeps the size
  // positive.
  const double room_height = std::max(room.height - kPopupBarHeight, 1.0);
  const auto fit = [](double wanted, double smallest, double most) {
    return std::min(std::max(wanted, smallest), std::max(most, 1.0));
  };
  return {fit(asked.width, kSmallestPopup.width, room_width),
          fit(asked.height, kSmallestPopup.height, room_height)};
}

platform::PopupBar popup_bar(std::string_view address, ConnectionState connection) {
  platform::PopupBar bar;
  auto parsed = url::parse_url(address);
  // Without an http(s) host there is nothing to name, so the bar's host stays as constructed and
  // the connection counts as not secure whatever the caller passed.
  if (!parsed || !parsed->host || (parsed->scheme != "https" && parsed->scheme != "http")) {
    bar.security = "连接不安全";
    return bar;
  }
  bar.host = *parsed->host;
  if (!default_port(*parsed))
    bar.host += ":" + std::to_string(*parsed->port);
  // Decided before the connection state is looked at: plain http has no certificate, so even a
  // caller passing verified or refused gets the plain wording, without the mention of a
  // certificate.
  if (parsed->scheme == "http") {
    bar.security = "连接不安全";
    return bar;
  }
  switch (connection) {
    case ConnectionState::verified:
      bar.security = "安全连接";
      bar.secure = true;
      break;
    case ConnectionState::trusted_manually:
      bar.security = std::string{kTrustedManually};
      bar.trusted_manually = true;
      break;
    // Only https reaches this switch, so plain here also means that no good certificate stands
    // behind the page.
    case ConnectionState::plain:
    case ConnectionState::refused:
      bar.security = "证书有误 · 连接不安全";
      break;
  }
  return bar;
}

Popups::Popups(platform::Platform& platform, browser::DownloadService& downloads,
               platform::PageRequestHooks requests, std::shared_ptr<HandOffs> hand_offs,
               LoadTroubles* troubles, std::shared_ptr<BarNotices> notices)
    : platform_(platform),
      downloads_(downloads),
      requests_(std::move(requests)),
      hand_offs_(std::move(hand_offs)),
      troubles_(troubles),
      notices_(std::move(notices)) {}

// An empty result from the hook is passed on as it is. It is neither granted, denied nor prompt,
// so requested turns such a window away without a notice or a question.
std::optional<PermissionState> Popups::state_of(std::string_view origin) const {
  if (!requests_.permission_state)
    return PermissionState::denied;
  return requests_.permission_state(origin, platform::PermissionKind::popups);
}

PopupChance Popups::wanted(const std::string& origin, bool blank) {
  platform::require_ui_thread(platform_.loop);
  const auto state = state_of(origin);
  const bool refused = !state || *state == PermissionState::denied;
  // A refused site's window with an address goes to the browser at once; a
  // blank one is held until it is sent somewhere, which then goes there.
  if (refused && !blank)
    return PopupChance::none;
  // A site that has its popups open gets no more; in a loop, not even the
  // browser is bothered with the rest. A blank window has nothing to hand on.
  if (taken(origin) >= kPopupsPerSite)
    return *state == PermissionState::granted || blank ? PopupChance::refused : PopupChance::none;
  // The slot is taken before any window exists, so popups still waiting for content or for the
  // user's answer count towards kPopupsPerSite too.
  ++taken_[origin];
  return PopupChance::possible;
}

// Only starts the timer; the slot taken in wanted stays taken here.
void Popups::held(const std::string& origin, std::function<void()> give_up) {
  platform::require_ui_thread(platform_.loop);
  (void)origin;
  // Nothing is left waiting: a window the page never fills goes.
  platform_.loop.post_after(kBlankWait, [alive = alive_, give_up = std::move(give_up)] {
    // The timer can outlast this object, so it holds its own reference to the flag instead of
    // relying on `this`.
    if (*alive)
      give_up();
  });
}

void Popups::requested(const platform::PopupRequest& request, platform::PopupReply reply) {
  platform::require_ui_thread(platform_.loop);
  // Checked before the permission, so even a site allowed popups gets no window for an address
  // that check_site_url rejects. A written window is exempt because its content comes from the
  // page, not from an address.
  if (!request.written && !settings::check_site_url(request.address)) {
    release(request.origin);
    reply(std::nullopt);
    return;
  }
  // Read afresh, since the answer given in wanted may have changed while a blank window was
  // waiting.
  const auto state = state_of(request.origin);
  if (state == PermissionState::granted) {
    reply(window_for(request));
    return;
  }
  // Refused, a written window has nowhere else to go: it waits out of
  // sight while the bar says it was blocked, and opens if the user allows
  // the site popups there.
  if (request.written && state == PermissionState::denied && notices_) {
    // The request is copied into the callback because the user may answer long after this call
    // returns. The slot stays taken meanwhile, so blocked windows waiting on the bar count towards
    // the site's limit.
    notices_->blocked_window(request.origin, [this, alive = alive_, request,
                                              reply = std::move(reply)](bool allowed) mutable {
      if (!*alive)
        return;
      // The notice's answer alone is not enough: the stored permission must now say granted as
      // well, otherwise the window is given up and its slot returned.
      if (allowed && state_of(request.origin) == PermissionState::granted) {
        reply(window_for(request));
        return;
      }
      release(request.origin);
      reply(std::nullopt);
    });
    return;
  }
  // Refused (or nobody to ask): the address takes the new-window way, and
  // a written window, which has none, goes.
  if (state != PermissionState::prompt || !requests_.permission) {
    release(request.origin);
    reply(std::nullopt);
    return;
  }
  // Built before the question is asked and moved into the callback, so a refusal still uses up a
  // label number and labels may have gaps.
  auto window = window_for(request);
  requests_.permission(
      platform::PermissionRequest{request.view, request.origin, {platform::PermissionKind::popups}},
      [this, alive = alive_, origin = request.origin, window = std::move(window),
       reply = std::move(reply)](bool allowed) mutable {
        if (!*alive)
          return;
        if (allowed) {
          reply(std::move(window));
          return;
        }
        // The window was never handed over, so its closed hook cannot return the slot; it has to
        // be done here.
        release(origin);
        reply(std::nullopt);
      });
}

void Popups::dropped(const std::string& origin) {
  platform::require_ui_thread(platform_.loop);
  release(origin);
}

// Looks up with find, not operator[], so that asking about an origin leaves no zero entry in the
// map.
std::size_t Popups::taken(const std::string& origin) const {
  auto found = taken_.find(origin);
  return found == taken_.end() ? 0 : found->second;
}

// Entries are erased on reaching zero, so taken_ holds only origins with at least one slot in use.
// An unknown origin is ignored, which keeps the unsigned count from wrapping below zero.
void Popups::release(const std::string& origin) {
  auto found = taken_.find(origin);
  if (found == taken_.end())
    return;
  if (--found->second == 0)
    taken_.erase(found);
}

// Expects the slot to be taken already; the closed hook set here gives it back.
platform::PopupWindow Popups::window_for(const platform::PopupRequest& request) {
  platform::PopupWindow window;
  window.label = "popup-" + std::to_string(next_label_++);
  window.owner = std::string{shell::kMainWindow};
  window.size = popup_size(request.size, request.room);
  window.hooks = troubles_ != nullptr
                     ? popup_page_hooks(platform_, downloads_, requests_, hand_offs_, *troubles_,
                                        window.label, notices_)
                     : popup_page_hooks(platform_, downloads_, requests_, hand_offs_, notices_);
  // Captures the troubles pointer rather than `this`, so the bar does not depend on this object,
  // but the LoadTroubles must outlive the window.
  window.bar = [troubles = troubles_](const std::string& address,
                                      const std::optional<platform::Certificate>& certificate) {
    if (troubles != nullptr)
      return popup_bar(address, connection_state(address, certificate, troubles->trust()));
    // Without troubles no manual trust is known, so a certificate with any problem, or none at
    // all, counts as refused. For http addresses this does not matter, as popup_bar settles them
    // by scheme.
    const bool verified = certificate && certificate->problems.empty();
    return popup_bar(address, verified ? ConnectionState::verified : ConnectionState::refused);
  };
  window.closed = [this, alive = alive_, origin = request.origin, label = window.label] {
    if (!*alive)
      return;
    release(origin);
    // A notice in the popup's page went with its window.
    if (troubles_ != nullptr)
      troubles_->notices().forget(label);
  };
  return window;
}

// Each hook holds a shared reference, so the Popups object lives at least as long as the view's
// hooks do.
void add_popup_hooks(platform::WebViewHooks& hooks, std::shared_ptr<Popups> popups) {
  hooks.popups.wanted = [popups](const std::string& origin, bool blank) {
    return popups->wanted(origin, blank);
  };
  hooks.popups.held = [popups](const std::string& origin, std::function<void()> give_up) {
    popups->held(origin, std::move(give_up));
  };
  hooks.popups.requested = [popups](const platform::PopupRequest& request,
                                    platform::PopupReply reply) {
    popups->requested(request, std::move(reply));
  };
  hooks.popups.dropped = [popups](const std::string& origin) { popups->dropped(origin); };
}

// The opener's Popups is not attached here, so windows opened from a popup's page take no slots in
// its count.
platform::WebViewHooks popup_page_hooks(platform::Platform& platform,
                                        browser::DownloadService& downloads,
                                        const platform::PageRequestHooks& requests,
                                        std::shared_ptr<HandOffs> hand_offs,
                                        std::shared_ptr<BarNotices> notices) {
  platform::WebViewHooks hooks;
  add_navigation_hooks(hooks, platform, std::move(hand_offs), std::move(notices));
  browser::add_download_hooks(hooks, downloads);
  hooks.requests = requests;
  return hooks;
}

platform::WebViewHooks popup_page_hooks(platform::Platform& platform,
                                        browser::DownloadService& downloads,
                                        const platform::PageRequestHooks& requests,
                                        std::shared_ptr<HandOffs> hand_offs, LoadTroubles& troubles,
                                        const std::string& label,
                                        std::shared_ptr<BarNotices> notices) {
  // Starts from the shorter overload's hooks and then adds the load handling on top, so both kinds
  // of popup share the same navigation, downloads and requests.
  platform::WebViewHooks hooks =
      popup_page_hooks(platform, downloads, requests, std::move(hand_offs), std::move(notices));
  add_load_hooks(hooks, platform, troubles, label, label, LoadCare::certificates);
  return hooks;
}

}  // namespace pelt::site
