/*
 * Carries out the bar's buttons from a worker thread. Views and notices are touched only inside
 * run_on_ui, while settings and permissions are stored on the worker between or after those hops.
 * Since a notice can go before its button's call arrives, each notice action looks it up again by
 * id and checks that its kind matches.
 */
#include "app/bar_actions.hpp"

#include <optional>
#include <string>

#include "app/save.hpp"
#include "permissions/broker.hpp"
#include "platform/ui_thread.hpp"
#include "settings/config_writer.hpp"
#include "settings/settings_file.hpp"
#include "shell/labels.hpp"
#include "site/bar_notices.hpp"
#include "site/metadata.hpp"

namespace pelt::app {
namespace {

// Call on the UI thread. The notice is returned by value, so a caller can carry it out of its UI
// step.
std::optional<site::BarNotice> notice_shown(AppState& state, std::uint64_t id) {
  if (!state.site.bar_notices)
    return std::nullopt;
  return state.site.bar_notices->shown(id);
}

// The notice goes and what waited on it follows; the keyboard is the
// page's again.
void done_with(AppState& state, std::uint64_t id) {
  (void)state.platform.views.focus(shell::kSiteView);
  if (state.site.bar_notices)
    state.site.bar_notices->pressed(id);
}

// The lambda captures by reference and its result is the answer, so the worker waits for the UI
// step. page_care hears of the address only once navigation was accepted.
CommandResult go_home(AppState& state) {
  return platform::run_on_ui(state.platform.loop, [&]() -> CommandResult {
    const std::string saved = site::opened_site(state.site.snapshot);
    if (saved.empty() || !state.platform.views.exists(shell::kSiteView))
      return fail("bar: no site is shown");
    if (auto loaded = state.platform.views.navigate(shell::kSiteView, saved); !loaded)
      return std::unexpected(loaded.error());
    if (state.site.page_care)
      state.site.page_care->opened(saved);
    (void)state.platform.views.focus(shell::kSiteView);
    return "null";
  });
}

CommandResult allow_popups(AppState& state, std::uint64_t id) {
  if (state.permissions == nullptr)
    return fail(std::string{permissions::kNoPermissionService});
  // Stays empty when the notice is gone or of another kind; then nothing is stored and the call
  // still answers "null".
  std::optional<permissions::PermissionWrite> change;
  const auto ran = platform::run_on_ui(state.platform.loop, [&]() -> Status {
    const auto notice = notice_shown(state, id);
    if (!notice || notice->action != site::kAllowPopups)
      return {};
    // The grant comes before done_with, because pressing the notice releases what waited on it,
    // and that needs popups allowed already. Both share one UI step, so no other UI work gets in
    // between.
    change = state.permissions->broker.grant(notice->origin, platform::PermissionKind::popups);
    done_with(state, id);
    return {};
  });
  if (!ran)
    return std::unexpected(ran.error());
  // The answer holds for this run even when it cannot be kept; the store
  // says why.
  if (change)
    (void)permissions::store_permissions(*state.permissions, *change);
  return "null";
}

CommandResult keep_site_links(AppState& state, std::uint64_t id) {
  std::optional<site::BarNotice> notice;
  (void)platform::run_on_ui(state.platform.loop, [&] { notice = notice_shown(state, id); });
  if (!notice || notice->action != site::kKeepSiteLinks)
    return "null";
  // Loaded afresh so that saving changes this one setting and keeps the rest. A failed load or
  // save returns before done_with, which leaves the notice up for another try.
  auto config = settings::load_config();
  if (!config)
    return std::unexpected(config.error());
  config->keep_site_links = true;
  // The settings dialog's way: checked, stored, applied.
  auto saved = app::save(state, shell::kShellView, *config);
  if (!saved)
    return std::unexpected(saved.error());
  (void)platform::run_on_ui(state.platform.loop, [&] { done_with(state, id); });
  // Unlike the other actions, which answer "null", this one returns the saved settings.
  return settings::to_compact_json(*saved);
}

}  // namespace

// An action outside these three is an error, whereas a known action with an outdated id succeeds
// without effect.
CommandResult bar_action(AppState& state, std::string_view action, std::uint64_t id) {
  if (action == "home")
    return go_home(state);
  if (action == site::kAllowPopups)
    return allow_popups(state, id);
  if (action == site::kKeepSiteLinks)
    return keep_site_links(state, id);
  return fail("bar: unknown action");
}

}  // namespace pelt::app
