#pragma once

// The bar's page (the shell page) when its process ends: the drawn bar
// takes its place at once and works as the bar does (minimise, maximise,
// close, dragging), the page loads afresh and finds the bar as the user
// left it (the site's title, icon and theme, the find bar's text), and the
// dialog that was up comes back with the same request. A page that keeps
// ending is left drawn: the window stays usable without it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/dialogs.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/look.hpp"
#include "shell/reload_budget.hpp"

namespace pelt::frame {

// The bar's page is loaded again by itself at most this many times in this
// span; after that the drawn bar stays.
inline constexpr std::size_t kBarReloads = 3;
inline constexpr std::chrono::milliseconds kBarReloadSpan = std::chrono::minutes{10};

// One for the run, held in a shared_ptr that the shell page's hooks keep.
// UI thread only.
class BarRecovery : public std::enable_shared_from_this<BarRecovery> {
 public:
  // `dialogs` are the overlay's, whose dialog comes back with the page.
  BarRecovery(platform::Platform platform, Dialogs& dialogs)
      : platform_(platform), dialogs_(dialogs) {}

  // The bar's look as the site gives it now: its title, theme and icon
  // (empty members for the program's own). Unset: the program's own.
  std::function<shell::Look()> look;

  // The shell page's process hooks.
  platform::ProcessHooks hooks();

  // What the bar's page says about itself, to give back to its next copy:
  // its theme ("dark" or "light", as its window calls carry it), and the
  // find bar's text while the bar is open (none once it is closed).
  void theme_shown(std::string_view theme);
  void find_shown(std::optional<std::string> text);
  std::optional<std::string> find() const { return find_; }

  // The page ended more often than the bound allows and is left drawn.
  bool given_up() const { return given_up_; }

  // While the site sleeps the bar's page sleeps too: the drawn bar takes its
  // place and its process ends, which costs nothing of the bound; wake()
  // loads it afresh under the drawn bar, as after an end.
  void sleep();
  void wake();
  bool asleep() const { return asleep_; }

 private:
  void ended();
  void draw();
  void load_again();

  platform::Platform platform_;
  Dialogs& dialogs_;
  shell::ReloadBudget budget_{kBarReloads, kBarReloadSpan};
  std::string theme_;
  std::optional<std::string> find_;
  bool given_up_ = false;
  bool asleep_ = false;
};

}  // namespace pelt::frame
