#include "shell/wake.hpp"

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/windows.hpp"
#include "shell/labels.hpp"

namespace pelt::shell {

void wake_shell(platform::Platform& platform) {
  using shell::kMainWindow;
  using shell::kOverlayWindow;
  (void)platform::run_on_ui(platform.loop, [&] {
    if (!platform.windows.exists(kMainWindow))
      return;
    (void)platform.windows.show(kMainWindow);
    (void)platform.windows.unminimise(kMainWindow);
    // An open dialog keeps the focus; a failed query counts as no dialog.
    if (platform.windows.exists(kOverlayWindow)) {
      if (auto visible = platform.windows.is_visible(kOverlayWindow); visible && *visible) {
        (void)platform.windows.focus(kOverlayWindow);
        return;
      }
    }
    (void)platform.windows.focus(kMainWindow);
  });
}

}  // namespace pelt::shell
