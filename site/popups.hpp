#pragma once

// Sign-in windows: a page's own script may open a popup window of the
// program's (a sign-in page that posts its result back to the page), once
// the user has allowed the site popups. Until then, and for sites the user
// refused, a new window takes the new-window way: its address goes to the
// default browser. A window opened blank waits for its content first: the
// address it is then sent to, or what the page writes into it (a refused
// site's written window goes nowhere).

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/download_service.hpp"
#include "platform/page_requests.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "site/bar_notices.hpp"
#include "site/hand_offs.hpp"
#include "site/page_loads.hpp"

namespace pelt::site {

// How many popups a site has open (or on their way) at once.
inline constexpr std::size_t kPopupsPerSite = 3;
// The popup's bar above its page.
inline constexpr double kPopupBarHeight = 32;
// The smallest page a popup gets, whatever the page asked for: a sign-in
// form needs room.
inline constexpr base::LogicalSize kSmallestPopup{400, 400};
// How long a window opened blank waits for the page to give it content (an
// address or what it writes) before it is closed.
inline constexpr std::chrono::milliseconds kBlankWait{5000};

// The page's size: what it asked for, at least kSmallestPopup and, with the
// bar, within `room` (the screen's work area), unless the screen is smaller
// still.
base::LogicalSize popup_size(base::LogicalSize asked, base::LogicalSize room);

// What the bar says of the page at `address`: its host in full (with the
// port when it is not the scheme's own) and whether the connection is
// secure (https with a certificate the system trusts), on a certificate
// the user trusted, or not secure.
platform::PopupBar popup_bar(std::string_view address, ConnectionState connection);

// The popups of one view's pages. Whether a site may open them is a
// permission like any other (PermissionKind::popups), asked and remembered
// through the opener's `requests`: without those hooks no site may open
// popups. The popups' pages get the same hooks. UI thread only.
class Popups {
 public:
  // With `troubles`, a popup's refused certificate gets the program's page
  // and its bar knows the certificates the user trusts.
  // With `notices`, a window the page wrote for a site refused popups is
  // held while the bar says it was blocked: 允许 there opens it.
  Popups(platform::Platform& platform, browser::DownloadService& downloads,
         platform::PageRequestHooks requests, std::shared_ptr<HandOffs> hand_offs,
         LoadTroubles* troubles = nullptr, std::shared_ptr<BarNotices> notices = nullptr);

  platform::PopupChance wanted(const std::string& origin, bool blank);
  void held(const std::string& origin, std::function<void()> give_up);
  void requested(const platform::PopupRequest& request, platform::PopupReply reply);
  void dropped(const std::string& origin);

  // Popups of `origin` open or on their way.
  std::size_t taken(const std::string& origin) const;

 private:
  platform::PopupWindow window_for(const platform::PopupRequest& request);
  std::optional<platform::PermissionState> state_of(std::string_view origin) const;
  void release(const std::string& origin);

  platform::Platform& platform_;
  browser::DownloadService& downloads_;
  platform::PageRequestHooks requests_;
  std::shared_ptr<HandOffs> hand_offs_;
  LoadTroubles* troubles_;
  std::shared_ptr<BarNotices> notices_;
  std::map<std::string, std::size_t, std::less<>> taken_;
  std::size_t next_label_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~Popups() { *alive_ = false; }
  Popups(const Popups&) = delete;
  Popups& operator=(const Popups&) = delete;
};

// Adds the popup hooks of `popups` to the site view's `hooks`.
void add_popup_hooks(platform::WebViewHooks& hooks, std::shared_ptr<Popups> popups);

// The hooks of a popup's own page: navigation to any http(s) address, new
// windows to the browser as in the site view, downloads through
// `downloads`, and the opener's `requests`. Its links are judged by the site
// view's link script and rule, which the engine gives the page.
platform::WebViewHooks popup_page_hooks(platform::Platform& platform,
                                        browser::DownloadService& downloads,
                                        const platform::PageRequestHooks& requests,
                                        std::shared_ptr<HandOffs> hand_offs,
                                        std::shared_ptr<BarNotices> notices = nullptr);
// The same for the popup labelled `label`, whose refused certificates get
// the program's page.
platform::WebViewHooks popup_page_hooks(platform::Platform& platform,
                                        browser::DownloadService& downloads,
                                        const platform::PageRequestHooks& requests,
                                        std::shared_ptr<HandOffs> hand_offs, LoadTroubles& troubles,
                                        const std::string& label,
                                        std::shared_ptr<BarNotices> notices = nullptr);

}  // namespace pelt::site
