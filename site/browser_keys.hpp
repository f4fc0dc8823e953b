#pragma once

#include "platform/web_views.hpp"

namespace pelt::site {

// What a browser's own keys do in the site view.
enum class BrowserAction {
  none,
  reload,
  reload_bypassing_cache,
  go_back,
  go_forward,
  zoom_in,
  zoom_out,
  zoom_reset,
  find,
  print,
  inspect,
  full_screen,  // F11: the site alone on the screen, or back
};

// The key table. A key acts only once the page has let it pass, so a page
// that handles a key itself (a web editor's own Ctrl+F) keeps it; Alt with
// an arrow acts before the page, since the engine never gives arrow keys
// back. Everything else, and every key with modifiers the table does not
// name, is the page's alone.
BrowserAction browser_action(const platform::KeyPress& key);

// Escape, alone and let pass by the page: ends the full screen F11 began.
bool leaves_full_screen(const platform::KeyPress& key);

}  // namespace pelt::site
