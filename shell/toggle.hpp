#pragma once

#include "platform/platform.hpp"
#include "shell/shell_window.hpp"

namespace pelt::shell {

// What a press of the shortcut does: hides the shell window when the user is
// looking at it (the active window, shown and not minimised) and wakes it in
// every other case, a failed query included. Nothing when there is no shell
// window. A window hidden full screen leaves full screen first
// (hide_main_window); `full_screen` is the app's, only touched on the UI
// thread.
//
// Any thread. The whole decision is one task on the UI thread, and the
// caller does not wait for it: the shortcut thread must never block on the
// UI thread, which may itself be waiting for the shortcut thread's answer.
void toggle_shell(platform::Platform platform, FullScreen& full_screen);

}  // namespace pelt::shell
