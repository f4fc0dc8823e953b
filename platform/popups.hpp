#pragma once

// Windows a page's own script opens in answer to a click (sign-in windows):
// what a view asks about them. The popup window itself (PopupWindow) carries
// a view's hooks and is declared with the web views.

#include <functional>
#include <optional>
#include <string>

#include "base/geometry.hpp"

namespace pelt::platform {

// A page's own script opened a window in answer to the user's click, and
// the window keeps its link back to the page (window.opener): a sign-in
// window, typically. Nothing of it has loaded yet.
struct PopupRequest {
  std::string view;     // label of the opener's view
  std::string origin;   // "scheme://host[:port]" of the opener's page
  std::string address;  // what the window is to load first; empty when `written`
  // A window opened blank (no address, or about:blank) whose content the
  // page wrote itself (document.write) rather than sending it anywhere.
  bool written = false;
  base::LogicalSize size;  // what the page asked for (the engine's default when it asked for none)
  base::LogicalSize room;  // the work area of the screen the owner is on
};

// What a popup's bar says about the page it shows.
struct PopupBar {
  std::string host;      // in full
  std::string security;  // a few words: secure or not, and why not
  bool secure = false;
  // Secure by the user's word only: a certificate they chose to trust.
  bool trusted_manually = false;
};

struct PopupWindow;
// Answers a popup request once: a window to open, or none (the address
// then takes the new-window way: NavigationHooks::new_window).
using PopupReply = std::function<void(std::optional<PopupWindow> window)>;

// What may become of a window a page's script opens.
enum class PopupChance {
  none,      // the new-window way, as every other new window
  possible,  // made, held before its first load, and offered to `requested`
  refused,   // nothing at all: the page gets no window and nothing opens
};

// Windows a page's own script opens (window.open) in answer to a click.
// Set, such a request is first offered here; left empty, or refused, it
// takes the new-window way as every other new window does.
struct PopupHooks {
  // What may become of a window the page at `origin` opens, asked before
  // anything is made. `possible` promises one call of `requested` for this
  // window, or of `dropped` when it turns out to keep no link to its opener
  // (noopener, as the link script opens links) or goes before it loads.
  // A `blank` window (opened without an address, or with about:blank) is
  // held until it gets content: the first address it is sent to, or what
  // the page writes into it; only then is it requested.
  std::function<PopupChance(const std::string& origin, bool blank)> wanted;
  // A blank window of the page at `origin` is held, waiting for content.
  // `give_up()` closes it (and calls `dropped`) unless it has been
  // requested by then; later calls do nothing.
  std::function<void(const std::string& origin, std::function<void()> give_up)> held;
  std::function<void(const PopupRequest& request, PopupReply reply)> requested;
  std::function<void(const std::string& origin)> dropped;
};

}  // namespace pelt::platform
