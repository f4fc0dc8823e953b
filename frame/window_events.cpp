#include "frame/window_events.hpp"

#include "frame/overlay.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

platform::CloseResponse handle_window_event(platform::Platform& platform, const Dialogs& dialogs,
                                            const platform::WindowEvent& event) {
  platform::require_ui_thread(platform.loop);
  using Kind = platform::WindowEventKind;
  switch (event.kind) {
    case Kind::resized:
    case Kind::scale_changed:
      // Failures are retried by the next event; nothing to report. The
      // overlay follows even while hidden, so it is ready where it shows.
      if (event.label == shell::kMainWindow) {
        (void)shell::layout_views(platform, event.label, dialogs.full_screen);
        (void)place_overlay(platform, dialogs);
      } else if (event.label == shell::kOverlayWindow) {
        (void)fit_overlay_page(platform);
      }
      return platform::CloseResponse::allow;
    case Kind::moved:
      if (event.label == shell::kMainWindow)
        (void)place_overlay(platform, dialogs);
      return platform::CloseResponse::allow;
    case Kind::close_requested:
      // No window closes on its own: the shell page asks the user whether to
      // hide to the tray or quit. Without the page the window simply stays.
      (void)shell::call_page(platform, shell::kShellView, {.function = "requestClose"});
      return platform::CloseResponse::prevent;
    case Kind::focused:
    case Kind::destroyed:
    case Kind::shown:
    case Kind::hidden:
      return platform::CloseResponse::allow;
  }
  return platform::CloseResponse::allow;
}

}  // namespace pelt::frame
