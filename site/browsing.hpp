#pragma once

// The site view as a browser: its own keys (see browser_keys.hpp), zoom per
// site, and finding text through the shell page's find bar.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "site/browser_keys.hpp"
#include "site/zoom.hpp"

namespace pelt::site {

// What the site view's browsing hooks keep between calls. Used on the UI
// thread only (each hook checks).
struct Browsing {
  Browsing(std::filesystem::path zoom_folder, shell::FullScreen& full_screen,
           shell::SaveFailures& save_failures)
      : zoom(std::move(zoom_folder)), full_screen(full_screen), save_failures(save_failures) {}

  ZoomStore zoom;
  std::string origin;  // of the page shown; empty for one without an origin
  double level = kDefaultZoom;
  // The main window's full screen, which F11 and Escape change.
  shell::FullScreen& full_screen;
  // A zoom level that cannot be kept is said on screen once in the run.
  shell::SaveFailures& save_failures;
};

// Adds the key, Ctrl+wheel, page-commit and find-count hooks to `hooks`.
void add_browsing_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                        std::shared_ptr<Browsing> browsing);

// Carries out `action` on the site view. On the UI thread.
Status run_browser_action(platform::Platform& platform, Browsing& browsing, BrowserAction action);

// What the shell page's find bar asks for.
enum class FindRequest { open, search, next, previous, close };

// "open", "search", "next", "previous" or "close"; none for anything else.
std::optional<FindRequest> find_request(std::string_view name);

// Finds in the site view for the find bar: `open` gives the bar the
// keyboard (the page opened it itself, for a Ctrl+F that came before it
// could), `search` starts over with `text` (an empty text clears the
// highlighting), `close` also gives the keyboard back to the site. The count reaches the page's
// showFindMatches(count, more) once the engine has it. One step on the UI thread.
Status find_in_site(platform::Platform& platform, FindRequest request, std::string_view text);

}  // namespace pelt::site
