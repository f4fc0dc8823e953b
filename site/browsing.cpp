#include "site/browsing.hpp"

#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "url/url.hpp"

namespace pelt::site {

using shell::kShellView;
using shell::kSiteView;

namespace {

// "https://example.com" for a page of a site; empty for a page without an
// origin of its own, whose zoom is neither looked up nor kept.
std::string origin_of(std::string_view address) {
  auto parsed = url::parse_url(address);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    return {};
  return parsed->origin();
}

Status set_level(platform::Platform& platform, Browsing& browsing, double level) {
  browsing.level = level;
  auto applied = platform.views.set_zoom(kSiteView, level);
  if (!applied)
    return applied;
  if (browsing.origin.empty())
    return {};
  // A level that cannot be kept still holds for this run; the store says
  // why on standard error, and the user hears of it once.
  if (auto kept = browsing.zoom.store(browsing.origin, level); !kept)
    shell::show_save_failure_once(platform.dialogs, browsing.save_failures, kept.error());
  return {};
}

// Ctrl+F: the find bar lives in the shell page's title bar, which needs the
// keyboard for its field.
Status open_find_bar(platform::Platform& platform) {
  if (auto focused = platform.views.focus(kShellView); !focused)
    return focused;
  return shell::call_page(platform, kShellView, {.function = "openFind"});
}

// F11: the window full screen with the site alone in it, or back. The
// window's own resize lays the views out again; this does it at once too.
Status show_full_screen(platform::Platform& platform, shell::FullScreen& state, bool full_screen) {
  if (state.by_user == full_screen)
    return {};
  state.by_user = full_screen;
  state.site = full_screen;
  if (auto set = platform.windows.set_full_screen(shell::kMainWindow, full_screen); !set)
    return set;
  return shell::layout_views(platform, shell::kMainWindow, state);
}

}  // namespace

Status run_browser_action(platform::Platform& platform, Browsing& browsing, BrowserAction action) {
  platform::require_ui_thread(platform.loop);
  using platform::ViewAction;
  switch (action) {
    case BrowserAction::none:
      return {};
    case BrowserAction::reload:
      return platform.views.perform(kSiteView, ViewAction::reload);
    case BrowserAction::reload_bypassing_cache:
      return platform.views.perform(kSiteView, ViewAction::reload_bypassing_cache);
    case BrowserAction::go_back:
      return platform.views.perform(kSiteView, ViewAction::go_back);
    case BrowserAction::go_forward:
      return platform.views.perform(kSiteView, ViewAction::go_forward);
    case BrowserAction::zoom_in:
      return set_level(platform, browsing, zoom_in(browsing.level));
    case BrowserAction::zoom_out:
      return set_level(platform, browsing, zoom_out(browsing.level));
    case BrowserAction::zoom_reset:
      return set_level(platform, browsing, kDefaultZoom);
    case BrowserAction::find:
      return open_find_bar(platform);
    case BrowserAction::print:
      return platform.views.perform(kSiteView, ViewAction::print);
    case BrowserAction::inspect:
      return platform.views.perform(kSiteView, ViewAction::show_inspector);
    case BrowserAction::full_screen:
      return show_full_screen(platform, browsing.full_screen, !browsing.full_screen.by_user);
  }
  return {};
}

void add_browsing_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                        std::shared_ptr<Browsing> browsing) {
  hooks.keys.pressed = [&platform, browsing](const platform::KeyPress& key) {
    platform::require_ui_thread(platform.loop);
    // Escape is the page's own, unless F11 made the site full screen (the
    // engine ends a full screen the page asked for itself).
    if (leaves_full_screen(key) && browsing->full_screen.by_user) {
      (void)show_full_screen(platform, browsing->full_screen, false);
      return true;
    }
    const BrowserAction action = browser_action(key);
    if (action == BrowserAction::none)
      return false;
    // Errors inside an event handler have nowhere to go; the key is taken
    // either way, as the user meant it for the program.
    (void)run_browser_action(platform, *browsing, action);
    return true;
  };
  hooks.keys.zoom_wheel = [&platform, browsing](platform::ZoomDirection direction) {
    platform::require_ui_thread(platform.loop);
    (void)run_browser_action(platform, *browsing,
                             direction == platform::ZoomDirection::in ? BrowserAction::zoom_in
                                                                      : BrowserAction::zoom_out);
  };
  // The engine keeps one zoom for the view; each site gets its own back
  // whenever the view shows one of its pages.
  hooks.navigation.committed = [&platform, browsing, then = std::move(hooks.navigation.committed)](
                                   const std::string& address) {
    platform::require_ui_thread(platform.loop);
    browsing->origin = origin_of(address);
    const double level =
        browsing->origin.empty() ? kDefaultZoom : browsing->zoom.level_for(browsing->origin);
    browsing->level = level;
    (void)platform.views.set_zoom(kSiteView, level);
    if (then)
      then(address);
  };
  hooks.find.matches_counted = [&platform](std::size_t matches, bool more) {
    platform::require_ui_thread(platform.loop);
    (void)shell::call_page(
        platform, kShellView,
        {.function = "showFindMatches", .args = nlohmann::ordered_json::array({matches, more})});
  };
}

std::optional<FindRequest> find_request(std::string_view name) {
  if (name == "open")
    return FindRequest::open;
  if (name == "search")
    return FindRequest::search;
  if (name == "next")
    return FindRequest::next;
  if (name == "previous")
    return FindRequest::previous;
  if (name == "close")
    return FindRequest::close;
  return std::nullopt;
}

Status find_in_site(platform::Platform& platform, FindRequest request, std::string_view text) {
  using platform::FindStep;
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    switch (request) {
      case FindRequest::open:
        return platform.views.focus(kShellView);
      case FindRequest::search:
        if (text.empty())
          return platform.views.find(kSiteView, "", FindStep::stop);
        return platform.views.find(kSiteView, text, FindStep::start);
      case FindRequest::next:
        return platform.views.find(kSiteView, "", FindStep::next);
      case FindRequest::previous:
        return platform.views.find(kSiteView, "", FindStep::previous);
      case FindRequest::close:
        if (auto stopped = platform.views.find(kSiteView, "", FindStep::stop); !stopped)
          return stopped;
        return platform.views.focus(kSiteView);
    }
    return {};
  });
}

}  // namespace pelt::site
