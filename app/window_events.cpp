#include "app/window_events.hpp"

#include "app/labels.hpp"
#include "app/shell_window.hpp"

namespace pelt::app {

platform::CloseResponse handle_window_event(platform::Platform& platform,
                                            const platform::WindowEvent& event) {
  using Kind = platform::WindowEventKind;
  switch (event.kind) {
    case Kind::resized:
    case Kind::scale_changed:
      if (event.label == kMainWindow) {
        // A failed layout is retried by the next resize; nothing to report.
        (void)layout_views(platform, event.label);
      }
      return platform::CloseResponse::allow;
    case Kind::close_requested:
      // No window closes on its own: the shell page asks the user whether to
      // hide to the tray or quit. Without the page the window simply stays.
      if (platform.views.exists(kShellView)) {
        (void)platform.views.eval(kShellView, "window.requestClose?.()");
      }
      return platform::CloseResponse::prevent;
    case Kind::moved:
    case Kind::focused:
    case Kind::destroyed:
      return platform::CloseResponse::allow;
  }
  return platform::CloseResponse::allow;
}

}  // namespace pelt::app
