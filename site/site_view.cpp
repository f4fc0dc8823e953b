#include "site/site_view.hpp"

#include <algorithm>

#include "browser/launcher.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/look.hpp"
#include "shell/notice.hpp"
#include "shell/shell_window.hpp"
#include "site/app_badge.hpp"
#include "site/browsing.hpp"
#include "site/metadata.hpp"
#include "site/page_loads.hpp"
#include "site/popups.hpp"
#include "site/same_site.hpp"
#include "site/scripts.hpp"
#include "site/site_icon.hpp"
#include "site/user_content.hpp"

namespace pelt::site {

using shell::kBarHeight;
using shell::kSiteView;

namespace {

bool is_site_address(std::string_view address) {
  return settings::check_site_url(address).has_value();
}

// A frame's own content: inline documents and objects the site made. A blob
// belongs to the origin that made it, which must be the site's kind of
// origin or an opaque one (a blob made inside a data: frame).
bool is_inline_content(std::string_view address) {
  auto parsed = url::parse_url(address);
  if (!parsed)
    return false;
  if (parsed->scheme == "about" || parsed->scheme == "data")
    return true;
  if (parsed->scheme == "blob") {
    const std::string origin = parsed->origin();
    if (origin != "null")
      return is_site_address(origin);
    return parsed->opaque_path && !parsed->path.empty() &&
           parsed->path.front().starts_with("null/");
  }
  return false;
}

}  // namespace

bool allows_navigation(const platform::Navigation& navigation) {
  if (is_site_address(navigation.address))
    return true;
  switch (navigation.frame) {
    case platform::FrameKind::main_frame:
      return false;
    case platform::FrameKind::sub_frame:
      return is_inline_content(navigation.address);
    case platform::FrameKind::either:
      // The engine asks again for the page itself once its response is in,
      // so data: and blob: can pass here. about: documents have no response
      // and would replace the page unasked: only an iframe's inline document
      // (about:srcdoc, which a page cannot be) passes.
      if (navigation.address.starts_with("about:"))
        return navigation.address == "about:srcdoc";
      return is_inline_content(navigation.address);
  }
  return false;
}

bool open_new_window(platform::Platform& platform, HandOffs& hand_offs, const std::string& address,
                     BarNotices* notices, std::string_view page) {
  platform::require_ui_thread(platform.loop);
  if (!is_site_address(address))
    return false;
  if (!hand_offs.allow()) {
    if (notices != nullptr)
      notices->window_dropped(page);
    return false;
  }
  if (auto opened = browser::open_in_browser(platform, address); !opened) {
    browser::report_browser_error(platform, opened.error());
    return false;
  }
  return true;
}

void add_navigation_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                          std::shared_ptr<HandOffs> hand_offs,
                          std::shared_ptr<BarNotices> notices) {
  hooks.navigation.approve = [&platform](const platform::Navigation& navigation) {
    platform::require_ui_thread(platform.loop);
    return allows_navigation(navigation);
  };
  // The page's own address, for what the bar says of its windows.
  auto page = std::make_shared<std::string>();
  hooks.navigation.new_window = [&platform, hand_offs, notices, page](const std::string& address) {
    open_new_window(platform, *hand_offs, address, notices.get(), *page);
  };
  hooks.navigation.activated = [hand_offs] { hand_offs->activated(); };
  if (!notices)
    return;
  hooks.navigation.form_new_window = [&platform, notices](const std::string& address) {
    platform::require_ui_thread(platform.loop);
    notices->form_window(address);
  };
  hooks.navigation.committed =
      [page, follow = std::move(hooks.navigation.committed)](const std::string& address) {
        *page = address;
        if (follow)
          follow(address);
      };
}

namespace {

// The user's files are read again for each page the view commits and before
// each reload the user asks for: the reload's own page then already gets an
// edited script, which a commit would give only to the page after it.
void add_user_content_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                            UserContentState& state) {
  hooks.navigation.committed = [&platform, &state, then = std::move(hooks.navigation.committed)](
                                   const std::string& address) {
    (void)refresh_user_content(platform, state);
    if (then)
      then(address);
  };
  hooks.keys.pressed = [&platform, &state,
                        then = std::move(hooks.keys.pressed)](const platform::KeyPress& key) {
    const BrowserAction action = browser_action(key);
    if (action == BrowserAction::reload || action == BrowserAction::reload_bypassing_cache)
      (void)refresh_user_content(platform, state);
    return then ? then(key) : false;
  };
}

}  // namespace

platform::WebViewHooks site_hooks(platform::Platform& platform, SiteSession& session) {
  platform::WebViewHooks hooks;
  // The site view and its popups share one bound.
  auto hand_offs = std::make_shared<HandOffs>([] { return std::chrono::steady_clock::now(); });
  if (!session.bar_notices)
    session.bar_notices = std::make_shared<BarNotices>(platform);
  auto notices = session.bar_notices;
  add_navigation_hooks(hooks, platform, hand_offs, notices);
  // A link of the site's own that went to the browser says once per site
  // that it could stay in the window.
  auto page = std::make_shared<std::string>();
  hooks.navigation.new_window = [&platform, &session, hand_offs, notices,
                                 page](const std::string& address) {
    if (open_new_window(platform, *hand_offs, address, notices.get(), *page))
      notices->site_link(address, *page, session.keep_site_links.load(std::memory_order_relaxed));
  };
  hooks.navigation.committed =
      [page, follow = std::move(hooks.navigation.committed)](const std::string& address) {
        *page = address;
        if (follow)
          follow(address);
      };
  // The watch in the site view posts the page's title, theme and icon when
  // they change; the window's title follows.
  hooks.metadata.world_message = [&platform, &session](const std::string& json) {
    take_snapshot(platform, session.snapshot, session.badge, json);
  };
  // The site's icon stands for the program on the desktop; a page without
  // one gives the program's own back.
  add_icon_hooks(hooks, platform, std::string{kSiteView});
  hooks.navigation.link_rule = [&session](const std::string& address) {
    return link_rule(address, session.keep_site_links.load(std::memory_order_relaxed));
  };
  hooks.screen.full_screen_changed = [&platform, &session](bool full_screen) {
    platform::require_ui_thread(platform.loop);
    session.full_screen.site = full_screen;
    (void)shell::layout_views(platform, shell::kMainWindow, session.full_screen);
    // The keyboard stays with the page, so Escape reaches the engine.
    (void)platform.views.focus(kSiteView);
  };
  browser::add_download_hooks(hooks, session.downloads);
  hooks.requests = session.requests;
  add_popup_hooks(hooks, std::make_shared<Popups>(platform, session.downloads, session.requests,
                                                  hand_offs, session.troubles, notices));
  if (session.troubles != nullptr) {
    add_load_hooks(hooks, platform, *session.troubles, std::string{kSiteView},
                   std::string{shell::kMainWindow}, LoadCare::site);
  }
  add_browsing_hooks(
      hooks, platform,
      std::make_shared<Browsing>(zoom_folder(), session.full_screen, session.save_failures));
  // A page of the saved site may set the badge itself; what it set lasts as
  // long as its document.
  hooks.metadata.app_badge = [&platform, &session](const std::string& origin,
                                                   const platform::AppBadge& badge) {
    take_app_badge(platform, session.badge, opened_site(session.snapshot), origin, badge);
  };
  hooks.navigation.committed =
      [&platform, &session,
       follow = std::move(hooks.navigation.committed)](const std::string& address) {
        platform::require_ui_thread(platform.loop);
        session.badge.page_gone(platform);
        if (follow)
          follow(address);
      };
  add_user_content_hooks(hooks, platform, session.user_content);
  if (session.page_care)
    session.page_care->add_hooks(hooks);
  if (session.sleep)
    session.sleep->add_hooks(hooks);
  return hooks;
}

Status open_site(platform::Platform& platform, SiteSession& session, std::string_view window,
                 const url::Url& url, SiteChange change) {
  const std::string address = url.href();
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    site_opened(session.snapshot, address);
    session.user_content.saved = address;
    if (platform.views.exists(kSiteView)) {
      if (change == SiteChange::load_address) {
        (void)refresh_user_content(platform, session.user_content);
        if (auto navigated = platform.views.navigate(kSiteView, address); !navigated)
          return navigated;
        if (session.page_care)
          session.page_care->opened(address);
      }
    } else {
      auto client = shell::logical_client_size(platform, window);
      if (!client)
        return std::unexpected(client.error());
      platform::WebViewOptions view;
      view.label = kSiteView;
      view.window = window;
      view.address = address;
      view.bounds = {0, kBarHeight, client->width, std::max(client->height - kBarHeight, 1.0)};
      view.scripts.push_back({std::string{link_script()}, platform::ScriptFrames::all_frames});
      view.scripts.push_back({std::string{badge_script()}, platform::ScriptFrames::top_only});
      view.world_script = platform::WorldScript{std::string{kProbeWorld}, watch_script()};
      view.user_content = current_user_content(session.user_content);
      session.user_content.given = view.user_content;
      view.hooks = site_hooks(platform, session);
      if (remembered_dark(session.snapshot, address))
        view.first_background = shell::kDarkSiteBackground;
      forget_snapshot(session.snapshot);
      if (auto created = platform.views.create(view); !created)
        return created;
      if (session.page_care)
        session.page_care->opened(address);
    }
    if (auto laid_out = shell::layout_views(platform, window, session.full_screen); !laid_out)
      return laid_out;
    // A notice in the page's place keeps the keyboard (its 重试, F5).
    const std::string notice = shell::notice_label(kSiteView);
    return platform.views.focus(platform.views.exists(notice) ? std::string_view{notice}
                                                              : kSiteView);
  });
}

}  // namespace pelt::site
