#include "shell/toggle.hpp"

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/windows.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"
#include "shell/wake.hpp"

namespace pelt::shell {
namespace {

// True only when every answer says the user is looking at the shell window.
bool shell_in_front(platform::Windows& windows) {
  auto active = windows.active_native_handle();
  auto own = windows.native_handle(shell::kMainWindow);
  if (!active || !own || *active != *own)
    return false;
  auto visible = windows.is_visible(shell::kMainWindow);
  if (!visible || !*visible)
    return false;
  auto minimised = windows.is_minimised(shell::kMainWindow);
  return minimised && !*minimised;
}

void toggle_on_ui_thread(platform::Platform& platform, FullScreen& full_screen) {
  platform::require_ui_thread(platform.loop);
  if (!platform.windows.exists(shell::kMainWindow))
    return;
  if (shell_in_front(platform.windows))
    (void)hide_main_window(platform, full_screen);
  else
    wake_shell(platform);
}

}  // namespace

void toggle_shell(platform::Platform platform, FullScreen& full_screen) {
  if (platform.loop.on_ui_thread()) {
    toggle_on_ui_thread(platform, full_screen);
    return;
  }
  // Dropped when the loop has ended: there is nothing left to show or hide.
  (void)platform.loop.post([platform, &full_screen]() mutable {
    try {
      toggle_on_ui_thread(platform, full_screen);
    } catch (...) {
      // Nothing may leave a task of the toolkit's loop.
    }
  });
}

}  // namespace pelt::shell
