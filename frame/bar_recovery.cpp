#include "frame/bar_recovery.hpp"

#include <utility>

#include "base/origin.hpp"
#include "frame/overlay.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

using shell::kShellView;

platform::ProcessHooks BarRecovery::hooks() {
  platform::ProcessHooks hooks;
  hooks.terminated = [weak = weak_from_this()](platform::ProcessEnd) {
    auto self = weak.lock();
    if (!self)
      return;
    // The engine may still be telling the process's other views (the
    // dialog's); what follows replaces views, so it waits for the next turn.
    (void)self->platform_.loop.post([self] { self->ended(); });
  };
  return hooks;
}

void BarRecovery::theme_shown(std::string_view theme) {
  if (theme == "dark" || theme == "light")
    theme_ = std::string{theme};
}

void BarRecovery::find_shown(std::optional<std::string> text) {
  find_ = std::move(text);
}

void BarRecovery::ended() {
  platform::require_ui_thread(platform_.loop);
  if (!platform_.views.exists(kShellView))
    return;
  // Put to sleep: it stays drawn until the wake.
  if (asleep_)
    return;
  draw();
  if (!budget_.take(platform_.loop.now())) {
    given_up_ = true;
    // The dialog's page went with the bar's and does not come back either:
    // a dead dialog must not keep the window from the user.
    (void)dismiss_overlay(platform_, dialogs_);
    return;
  }
  given_up_ = false;
  load_again();
}

void BarRecovery::sleep() {
  platform::require_ui_thread(platform_.loop);
  // A bar left drawn has no process to end.
  if (asleep_ || given_up_ || !platform_.views.exists(kShellView))
    return;
  asleep_ = true;
  draw();
  if (auto ended = platform_.views.end_process(kShellView); !ended) {
    asleep_ = false;
    (void)platform_.views.reveal(kShellView);
  }
}

void BarRecovery::wake() {
  platform::require_ui_thread(platform_.loop);
  if (!std::exchange(asleep_, false) || !platform_.views.exists(kShellView))
    return;
  load_again();
}

void BarRecovery::draw() {
  shell::Look shown = look ? look() : shell::Look{};
  // A site without a theme of its own leaves the bar the desktop's, as the
  // page last said it was.
  if (shown.theme.empty())
    shown.theme = theme_;
  platform::BarPicture picture =
      shell::bar_picture(shown, platform_.views.exists(shell::kSiteView));
  // Until the new page has painted, however long that takes.
  picture.at_most = std::chrono::milliseconds{0};
  (void)platform_.views.stand_in(kShellView, picture);
}

void BarRecovery::load_again() {
  if (auto loaded = platform_.views.navigate(kShellView, base::app_url("index.html")); !loaded)
    return;
  // Calls wait until the new page has started.
  if (find_ && platform_.views.exists(shell::kSiteView)) {
    (void)shell::call_page(
        platform_, kShellView,
        {.function = "resumeFind", .args = nlohmann::ordered_json::array({*find_})});
  }
  (void)restore_overlay(platform_, dialogs_);
}

}  // namespace pelt::frame
