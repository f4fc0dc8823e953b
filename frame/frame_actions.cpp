#include "frame/frame_actions.hpp"

#include "frame/leave.hpp"
#include "frame/overlay.hpp"
#include "frame/site_dialogs.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

using shell::kMainWindow;

namespace {

Status toggle_maximised(platform::Platform& platform, std::string_view window) {
  // A failed query counts as "not maximised": the button then maximises.
  auto maximised = platform.windows.is_maximised(window);
  if (maximised && *maximised)
    return platform.windows.unmaximise(window);
  return platform.windows.maximise(window);
}

// Carries out `action`; false when it is not one of the known actions.
std::optional<Status> carry_out(platform::Platform& platform, Dialogs& dialogs,
                                std::string_view window, std::string_view action,
                                const std::optional<std::string>& theme) {
  if (action == "state")
    return Status{};
  if (action == "min")
    return platform.windows.minimise(window);
  if (action == "max")
    return toggle_maximised(platform, window);
  if (action == "drag")
    return platform.windows.start_drag(window);
  if (action == "close")
    // Intercepted like every close request: it ends in the confirmation.
    return platform.windows.request_close(window);
  if (action == "settings" || action == "confirm")
    return show_overlay(platform, dialogs, {std::string{action}, theme, std::nullopt});
  if (action == "dismiss")
    return dismiss_overlay(platform, dialogs);
  if (action == "tray") {
    // Never hide a disabled shell window: dismiss first.
    if (auto dismissed = dismiss_overlay(platform, dialogs); !dismissed)
      return dismissed;
    // The keyboard the dialog had goes back to the site, so that the
    // window comes back with F5, F11 and the rest working.
    if (platform.views.exists(shell::kSiteView))
      (void)platform.views.focus(shell::kSiteView);
    return shell::hide_main_window(platform, dialogs.full_screen);
  }
  return std::nullopt;
}

}  // namespace

Result<bool> frame_action(platform::Platform& platform, Dialogs& dialogs,
                          std::string_view caller_window, std::string_view action,
                          const std::optional<std::string>& theme) {
  return platform::run_on_ui(platform.loop, [&]() -> Result<bool> {
    if (!platform.windows.exists(kMainWindow))
      return fail(std::string{kNoShellWindow});
    if (action == "quit") {
      quit(platform, dialogs);
      return false;
    }
    // Every call from the shell page carries the bar's theme; the frame
    // the window manager leaves to us follows it. Its failure is cosmetic.
    if (caller_window == kMainWindow && (theme == "dark" || theme == "light")) {
      (void)platform.windows.set_frame_theme(
          kMainWindow, theme == "dark" ? platform::FrameTheme::dark : platform::FrameTheme::light);
    }
    auto done = carry_out(platform, dialogs, caller_window, action, theme);
    if (!done)
      return fail(std::string{kUnknownAction});
    if (!*done)
      return std::unexpected(done->error());
    // A click on the bar took the keyboard into the shell page; the browser
    // keys (F5, Ctrl+F, …) are for the site, so it goes back there.
    // While the site's own dialog waits, the keyboard goes to the dialog,
    // where Escape answers it: the page cannot take keys then anyway.
    if (caller_window == kMainWindow && (action == "min" || action == "max" || action == "drag")) {
      if (site_dialog_shown(dialogs)) {
        (void)platform.windows.focus(shell::kOverlayWindow);
        (void)platform.views.focus(shell::kOverlayView);
      } else if (platform.views.exists(shell::kSiteView)) {
        (void)platform.views.focus(shell::kSiteView);
      }
    }
    return platform.windows.is_maximised(caller_window);
  });
}

}  // namespace pelt::frame
