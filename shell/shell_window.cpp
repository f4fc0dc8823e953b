#include "shell/shell_window.hpp"

#include "base/origin.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/notice.hpp"

namespace pelt::shell {

Result<base::LogicalSize> logical_client_size(platform::Platform& platform,
                                              std::string_view window) {
  return platform::run_on_ui(platform.loop, [&]() -> Result<base::LogicalSize> {
    auto size = platform.windows.inner_size(window);
    if (!size)
      return std::unexpected(size.error());
    auto scale = platform.windows.scale_factor(window);
    if (!scale)
      return std::unexpected(scale.error());
    return base::LogicalSize{size->width / *scale, size->height / *scale};
  });
}

Status create_shell_window(platform::Platform& platform) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    platform::WindowOptions window;
    window.label = kMainWindow;
    window.title = shell_title();
    window.size = {1040, 700};
    window.min_size = kMinimumClientSize;
    return platform.windows.create(window);
  });
}

platform::BarPicture bar_picture(const Look& look, bool has_site) {
  platform::BarPicture picture;
  picture.title = look.title.empty() ? shell_title() : look.title;
  picture.theme = look.theme == "dark" ? platform::FrameTheme::dark : platform::FrameTheme::light;
  picture.icon = look.icon;
  picture.settings_button = has_site;
  picture.at_most = kStandInAtMost;
  return picture;
}

Status create_shell_page(platform::Platform& platform, std::chrono::milliseconds site_first_at_most,
                         const Look& look, platform::ProcessHooks process) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    auto client = logical_client_size(platform, kMainWindow);
    if (!client)
      return std::unexpected(client.error());
    // A website already in the window keeps the area under the bar.
    const bool has_site = platform.views.exists(kSiteView);
    platform::WebViewOptions shell;
    shell.label = kShellView;
    shell.window = kMainWindow;
    shell.address = base::app_url("index.html");
    shell.bounds = {0, 0, client->width, has_site ? kBarHeight : client->height};
    shell.program_page = true;
    shell.stand_in = bar_picture(look, has_site);
    shell.hooks.process = std::move(process);
    if (has_site)
      shell.load_after = platform::LoadAfter{std::string{kSiteView}, site_first_at_most};
    return platform.views.create(shell);
  });
}

namespace {

// A notice in the site's place lies exactly over it.
Status place_site_notice(platform::Platform& platform, const base::LogicalRect& area) {
  const std::string notice = notice_label(kSiteView);
  if (!platform.views.exists(notice))
    return {};
  return platform.views.set_bounds(notice, area);
}

}  // namespace

Status layout_views(platform::Platform& platform, std::string_view window,
                    const FullScreen& full_screen) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    auto client = logical_client_size(platform, window);
    if (!client)
      return std::unexpected(client.error());
    const auto [width, height] = *client;
    // A minimised window reports 0 × 0; its views keep their last bounds.
    if (width < 1 || height <= kBarHeight)
      return {};

    const bool has_site = platform.views.exists(kSiteView);
    if (has_site && full_screen.site) {
      // Views cannot be hidden: the bar moves above the window's top edge.
      if (platform.views.exists(kShellView)) {
        if (auto placed =
                platform.views.set_bounds(kShellView, {0, -kBarHeight, width, kBarHeight});
            !placed) {
          return placed;
        }
      }
      if (auto placed = platform.views.set_bounds(kSiteView, {0, 0, width, height}); !placed)
        return placed;
      return place_site_notice(platform, {0, 0, width, height});
    }
    if (platform.views.exists(kShellView)) {
      const double shell_height = has_site ? kBarHeight : height;
      if (auto placed = platform.views.set_bounds(kShellView, {0, 0, width, shell_height});
          !placed) {
        return placed;
      }
    }
    if (has_site) {
      const base::LogicalRect area{0, kBarHeight, width, height - kBarHeight};
      if (auto placed = platform.views.set_bounds(kSiteView, area); !placed)
        return placed;
      return place_site_notice(platform, area);
    }
    return {};
  });
}

Status leave_full_screen(platform::Platform& platform, FullScreen& full_screen) {
  platform::require_ui_thread(platform.loop);
  if (!full_screen.site && !full_screen.by_user)
    return {};
  full_screen = {};
  // The page's full screen too: the engine sees its window leave and ends
  // it, as it does for Escape.
  if (auto left = platform.windows.set_full_screen(kMainWindow, false); !left)
    return left;
  return layout_views(platform, kMainWindow, full_screen);
}

Status hide_main_window(platform::Platform& platform, FullScreen& full_screen) {
  platform::require_ui_thread(platform.loop);
  // Hidden full screen, the window would come back full screen around a
  // page that has left it, the bar showing and Escape doing nothing. Its
  // failure leaves the hiding to go ahead: the tray is what was asked for.
  (void)leave_full_screen(platform, full_screen);
  return platform.windows.hide(kMainWindow);
}

bool main_window_on_screen(platform::Platform& platform) {
  auto& windows = platform.windows;
  if (!windows.exists(kMainWindow))
    return false;
  auto visible = windows.is_visible(kMainWindow);
  auto minimised = windows.is_minimised(kMainWindow);
  return visible && *visible && minimised && !*minimised;
}

}  // namespace pelt::shell
