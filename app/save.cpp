#include "app/save.hpp"

#include <cstdio>
#include <mutex>

#include "app/network_proxy.hpp"
#include "app/sleep_settings.hpp"
#include "app/spelling.hpp"
#include "base/app_identity.hpp"
#include "base/folders.hpp"
#include "frame/leave.hpp"
#include "frame/overlay.hpp"
#include "hotkeys/app_shortcuts.hpp"
#include "hotkeys/shortcut_text.hpp"
#include "platform/ui_thread.hpp"
#include "settings/config_writer.hpp"
#include "settings/settings_file.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "site/site_view.hpp"

namespace pelt::app {
namespace {

using settings::Config;
using shell::kMainWindow;

// Shows the record's site, or none: one step on the UI thread.
Status apply_address(AppState& state, const std::optional<url::Url>& site,
                     site::SiteChange change) {
  platform::Platform& platform = state.platform;
  if (site)
    return site::open_site(platform, state.site, kMainWindow, *site, change);
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    // A notice in the site's place goes with it, and so does what was kept
    // of a page that stopped.
    if (state.site.page_care)
      state.site.page_care->site_closed();
    if (state.site.sleep)
      state.site.sleep->site_closed();
    if (state.site.troubles != nullptr) {
      if (auto closed = state.site.troubles->notices().close(platform, shell::kSiteView); !closed)
        return closed;
    }
    if (platform.views.exists(shell::kSiteView)) {
      if (auto closed = platform.views.close(shell::kSiteView); !closed)
        return closed;
    }
    if (auto titled = platform.windows.set_title(kMainWindow, shell::shell_title()); !titled)
      return titled;
    return shell::layout_views(platform, kMainWindow, state.full_screen);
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
Status hand_to_shell_page(AppState& state, const Config& saved) {
  return platform::run_on_ui(state.platform.loop, [&]() -> Status {
    if (auto sent = tell_shell_page(state.platform, saved); !sent)
      return sent;
    return frame::dismiss_overlay(state.platform, state.dialogs);
  });
}

// A cleared address drops the site only once its page lets go: the dialog
// closes first, so that the page's leave question can take its place; on
// 离开 the view goes and the shell page shows the form, on 取消 the page
// stays (the settings are kept, as for a new address). UI thread.
Status leave_site(AppState& state, const Config& saved) {
  if (auto dismissed = frame::dismiss_overlay(state.platform, state.dialogs); !dismissed)
    return dismissed;
  return state.platform.views.ask_to_leave(
      shell::kSiteView, frame::kLeavePatience, [&state, saved](bool leave) {
        if (!leave)
          return;
        Status left = apply_address(state, std::nullopt, site::SiteChange::load_address);
        if (left)
          left = tell_shell_page(state.platform, saved);
        if (!left)
          std::fprintf(stderr, "无法关闭网站: %s\n", left.error().c_str());
      });
}

}  // namespace

Result<Config> save(AppState& state, std::string_view caller_view, Config requested) {
  // Two saves at once could leave the file from one and the shortcut from
  // the other; the pages disable their button while saving, but the shell
  // page and the overlay are two pages.
  std::lock_guard serial{state.saving};
  platform::Platform& platform = state.platform;
  const hotkeys::Hotkeys& hotkeys = state.hotkeys;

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
  // Another app of the user's keeps this combination in its settings,
  // running or not: the form says whose it is, as it says when another
  // program holds it.
  if (const auto home = base::config_home()) {
    if (const auto owner =
            hotkeys::app_holding(*home, base::current_app().id, hotkeys::keys_of(requested)))
      return std::unexpected(hotkeys::taken_by_app_text(*owner));
  }
  if (auto taken = hotkeys.update(hotkeys::keys_of(requested)); !taken)
    return std::unexpected(taken.error());  // the previous combination is still the live one

  if (auto stored = settings::store_config(requested); !stored) {
    (void)hotkeys.update(hotkeys::keys_of(previous));
    // The form shows it where it shows every refusal, in its status line.
    const auto folder = settings::settings_folder();
    const std::string text =
        shell::save_failure_text("设置",
                                 folder ? *folder / settings::kSettingsFileName
                                        : std::filesystem::path{settings::kSettingsFileName},
                                 stored.error());
    std::fprintf(stderr, "Pelt: %s\n", text.c_str());
    return std::unexpected(text);
  }

  // Documents loaded from now on judge their links by the new choice.
  state.site.keep_site_links.store(requested.keep_site_links, std::memory_order_relaxed);
  platform.views.set_network_proxy(network_proxy_of(requested));
  platform.views.set_spelling_languages(checker_languages_of(requested));
  if (state.ad_blocking)
    state.ad_blocking->want(requested.block_ads);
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
      applied = leave_site(state, requested);
      handed = {};
      return {};
    }
    applied = apply_address(state, site, change);
    if (applied && state.site.sleep)
      state.site.sleep->configure(sleep_settings_of(requested));
    // The first-run form in the shell page applies the answer itself.
    if (applied && caller_view == shell::kOverlayView)
      handed = hand_to_shell_page(state, requested);
    return {};
  });
  if (!ran)
    applied = ran;
  if (!applied) {
    (void)settings::store_config(previous);
    (void)hotkeys.update(hotkeys::keys_of(previous));
    state.site.keep_site_links.store(previous.keep_site_links, std::memory_order_relaxed);
    platform.views.set_network_proxy(network_proxy_of(previous));
    platform.views.set_spelling_languages(checker_languages_of(previous));
    if (state.ad_blocking)
      state.ad_blocking->want(previous.block_ads);
    return std::unexpected(applied.error());
  }
  if (!handed)
    return std::unexpected(handed.error());
  return requested;
}

}  // namespace pelt::app
