#pragma once

// Windows a website's script opens that the host takes as popups: held
// out of sight while the host decides, then a window of their own with a
// slim bar naming the page. UI thread.

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// A view's "create" signal (`data` is a ViewRef; see view_signals.hpp).
// Script-opened windows (window.open) skip the new-window policy decision
// and arrive here. One the host may take as a popup (a click, a site view
// with popup hooks) is made and held; every other ends in the new-window
// hook, and no window.
GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data);

// Tells the view's NavigationHooks::activated of each press of a mouse
// button or key in it, before the page has it.
void watch_activations(Shared& s, const std::string& label, WebKitWebView* view);

}  // namespace pelt::platform::gtk
