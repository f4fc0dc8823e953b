#include "app/save.hpp"

#include <cstdio>
#include <mutex>

#include "frame/leave.hpp"
#include "frame/overlay.hpp"
#include "hotkeys/shortcut_text.hpp"
#include "platform/ui_thread.hpp"
#include "settings/config_writer.hpp"
#include "settings/settings_file.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_window.hpp"
#include "site/same_site.hpp"
#include "site/site_view.hpp"

namespace pelt::app {
namespace {

using settings::Config;
using shell::kMainWindow;

// Two saves at once could leave the file from one and the shortcut from the
// other; the pages disable their button while saving, but the shell page
// and the overlay are two pages.
std::mutex& save_lock() {
  static std::mutex lock;
  return lock;
}

// Shows the record's site, or none: one step on the UI thread.
Status apply_address(platform::Platform& platform, browser::DownloadService& downloads,
                     const std::optional<url::Url>& site, site::SiteChange change) {
  if (site)
    return site::open_site(platform, downloads, kMainWindow, *site, change);
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    if (platform.views.exists(shell::kSiteView)) {
      if (auto closed = platform.views.close(shell::kSiteView); !closed)
        return closed;
    }
    if (auto titled = platform.windows.set_title(kMainWindow, shell::kShellTitle); !titled)
      return titled;
    return shell::layout_views(platform, kMainWindow);
  });
}

// The shell page takes the record the overlay saved. UI thread.
Status tell_shell_page(platform::Platform& platform, const Config& saved) {
  if (!platform.views.exists(shell::kShellView))
    return fail(std::string{kNoShellPage});
  const auto record = nlohmann::ordered_json::parse(settings::to_compact_json(saved));
  const shell::PageCall apply{.function = "applySaved",
                              .args = nlohmann::ordered_json::array({record})};
  return shell::call_page(platform, shell::kShellView, apply);
}

// The shell page takes the record the overlay saved; the dialog closes.
Status hand_to_shell_page(platform::Platform& platform, const Config& saved) {
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    if (auto sent = tell_shell_page(platform, saved); !sent)
      return sent;
    return frame::dismiss_overlay(platform);
  });
}

// A cleared address drops the site only once its page lets go: the dialog
// closes first, so that the page's leave question can take its place; on
// 离开 the view goes and the shell page shows the form, on 取消 the page
// stays (the settings are kept, as for a new address). UI thread.
Status leave_site(platform::Platform& platform, browser::DownloadService& downloads,
                  const Config& saved) {
  if (auto dismissed = frame::dismiss_overlay(platform); !dismissed)
    return dismissed;
  return platform.views.ask_to_leave(
      shell::kSiteView, frame::kLeavePatience, [&platform, &downloads, saved](bool leave) {
        if (!leave)
          return;
        Status left =
            apply_address(platform, downloads, std::nullopt, site::SiteChange::load_address);
        if (left)
          left = tell_shell_page(platform, saved);
        if (!left)
          std::fprintf(stderr, "无法关闭网站: %s\n", left.error().c_str());
      });
}

}  // namespace

Result<Config> save(platform::Platform& platform, const hotkeys::Hotkeys& hotkeys,
                    browser::DownloadService& downloads, std::string_view caller_view,
                    Config requested) {
  std::lock_guard serial{save_lock()};

  if (!platform.windows.exists(kMainWindow))
    return std::unexpected(std::string{kNoMainWindow});

  std::optional<url::Url> site;
  if (settings::trim_white_space(requested.url).empty()) {
    requested.url.clear();
  } else {
    auto checked = settings::check_site_url(requested.url);
    if (!checked)
      return std::unexpected(checked.error());
    requested.url = checked->href();
    site = std::move(*checked);
  }

  const Config previous = settings::load_config().value_or(settings::default_config());
  if (auto taken = hotkeys.update(hotkeys::keys_of(requested)); !taken)
    return std::unexpected(taken.error());  // the previous combination is still the live one

  if (auto stored = settings::store_config(requested); !stored) {
    (void)hotkeys.update(hotkeys::keys_of(previous));
    return std::unexpected(stored.error());
  }

  // Documents loaded from now on judge their links by the new choice.
  site::set_keep_site_links(requested.keep_site_links);
  const auto change =
      requested.url == previous.url ? site::SiteChange::keep_page : site::SiteChange::load_address;
  // The new address and the dialog's close are one step on the UI thread:
  // the page's leave question, which the new address may bring, then comes
  // after the dialog has gone and is never closed with it. Until the user
  // answers 离开 the page stays; the settings are kept either way.
  Status applied;
  Status handed;
  const Status ran = platform::run_on_ui(platform.loop, [&]() -> Status {
    if (!site && caller_view == shell::kOverlayView && platform.views.exists(shell::kSiteView)) {
      applied = leave_site(platform, downloads, requested);
      handed = {};
      return {};
    }
    applied = apply_address(platform, downloads, site, change);
    // The first-run form in the shell page applies the answer itself.
    if (applied && caller_view == shell::kOverlayView)
      handed = hand_to_shell_page(platform, requested);
    return {};
  });
  if (!ran)
    applied = ran;
  if (!applied) {
    (void)settings::store_config(previous);
    (void)hotkeys.update(hotkeys::keys_of(previous));
    site::set_keep_site_links(previous.keep_site_links);
    return std::unexpected(applied.error());
  }
  if (!handed)
    return std::unexpected(handed.error());
  return requested;
}

}  // namespace pelt::app
