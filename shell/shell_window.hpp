#pragma once

#include <chrono>

#include "base/geometry.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/look.hpp"

namespace pelt::shell {

// The smallest client area the shell window may have, in logical pixels.
inline constexpr base::LogicalSize kMinimumClientSize{410, 430};

// Creates the hidden shell window `main`, still empty.
Status create_shell_window(platform::Platform& platform);

// How long the bar's picture stands in at most for a page that never says
// it has painted.
inline constexpr std::chrono::milliseconds kStandInAtMost{8000};

// Adds the shell page to `main`: all of its client area, or the bar when a
// website is already there. The page then lets the website go first: it
// loads once the website has a title or has loaded, or after
// `site_first_at_most`. Until the page has painted (the `painted` command),
// a picture of the bar drawn with `look` stands in for it, so the window
// never shows an empty strip. The page's view gets `process` as its process
// hooks.
Status create_shell_page(platform::Platform& platform, std::chrono::milliseconds site_first_at_most,
                         const Look& look, platform::ProcessHooks process = {});

// The bar's picture for `look`: its title or the program's, dark only for a
// dark look, the gear only beside a website.
platform::BarPicture bar_picture(const Look& look, bool has_site);

// `window`'s client area in logical pixels: its physical size over its scale.
Result<base::LogicalSize> logical_client_size(platform::Platform& platform,
                                              std::string_view window);

// Whether the website fills the main window. The program has one main
// window, so one of these, which the app's state owns: the site view's
// hooks change it (F11, the page's own full screen), the layout and the
// overlay's placement read it. UI thread.
struct FullScreen {
  // The website takes the whole client area and the bar is out of sight:
  // set by F11 and by the page's own request, whichever came last.
  bool site = false;
  // F11 made the window full screen (not the page): F11 again or Escape
  // gives it back.
  bool by_user = false;
};

// Divides `window`'s client area: the shell page takes the 40-pixel bar and
// the website the rest, or the shell page all of it while there is no site.
// While the website is full screen (`full_screen.site`) it takes the whole
// client area and the bar is out of sight. The program's notice about the
// site's page, while there is one, covers the site's area. One step on the
// UI thread.
Status layout_views(platform::Platform& platform, std::string_view window,
                    const FullScreen& full_screen);

// Ends the website's full screen, whoever asked for it: the main window
// gets back its size, maximised state and bar from before. Nothing when it
// is not full screen. UI thread.
Status leave_full_screen(platform::Platform& platform, FullScreen& full_screen);

// Hides the main window to the tray, out of full screen first, so that it
// comes back as it was before full screen. UI thread.
Status hide_main_window(platform::Platform& platform, FullScreen& full_screen);

// Whether the main window is on the screen: shown and not minimised. A
// query that fails counts as not. UI thread.
bool main_window_on_screen(platform::Platform& platform);

}  // namespace pelt::shell
