/*
 * Brings the shell window back on the UI thread, then focuses the notification's view if it still
 * exists; an overlay whose visibility cannot be queried counts as an open dialog and keeps the
 * focus.
 */
#include "permissions/notification_click.hpp"

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/wake.hpp"

namespace pelt::permissions {

void show_site_for_notification(platform::Platform& platform, std::string_view view) {
  (void)platform::run_on_ui(platform.loop, [&] {
    shell::wake_shell(platform);
    if (platform.windows.exists(shell::kOverlayWindow)) {
      if (auto visible = platform.windows.is_visible(shell::kOverlayWindow); !visible || *visible)
        return;
    }
    if (platform.views.exists(view))
      (void)platform.views.focus(view);
  });
}

}  // namespace pelt::permissions
