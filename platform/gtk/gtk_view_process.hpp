#pragma once

// A view's web process: its end and its silence reach the view's process
// hooks, and the host can end it. UI thread.

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// Connects `entry`'s view to its process hooks.
void watch_process(Shared& shared, ViewEntry& entry);

// Ends `entry`'s web process (WebViews::end_process).
void end_web_process(ViewEntry& entry);

// Runs a script in `entry`'s page and `answered` once it has run
// (WebViews::ping).
void ping_page(ViewEntry& entry, std::function<void()> answered);

}  // namespace pelt::platform::gtk
