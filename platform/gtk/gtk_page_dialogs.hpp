#pragma once

// A website's own dialogs, answered by the host's: alert(), confirm() and
// prompt(), and the question a page asks before it is left (beforeunload).
// UI thread.

#include <chrono>
#include <functional>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// A view's "script-dialog" signal (`data` is a ViewRef; see view_signals.hpp).
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);

// A view's "close" signal: the page let itself be closed (or closed itself
// while we waited).
void on_close(WebKitWebView*, gpointer data);

// Ends the wait of an ask_to_leave, once.
void finish_leaving(ViewEntry& entry, bool leave);

// WebViews::ask_to_leave for `entry`.
// `quiet`: only finding out whether the page would ask (its question is
// answered "stay", out of sight).
Status ask_page_to_leave(Shared& s, ViewEntry& entry, std::chrono::milliseconds patience,
                         std::function<void(bool leave)> done, bool quiet = false);

}  // namespace pelt::platform::gtk
