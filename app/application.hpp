#pragma once

#include <memory>

#include "app/bridge.hpp"
#include "app/command_line.hpp"
#include "app/state.hpp"
#include "hotkeys/hotkeys.hpp"
#include "platform/runtime.hpp"

namespace pelt::app {

// The whole life of the process on `runtime`: assembly, the single-instance
// hand-over, start-up, the event loop and the exit. Returns the exit code.
// A background start leaves a running instance alone.
int run_application(platform::Runtime& runtime, const CommandTable& commands,
                    StartMode start = StartMode::normal);

// The fixed configuration: the identifier, the compiled-in pages and icon,
// and the browsing-data folder.
Result<platform::RuntimeConfig> assemble_runtime_config();

// What start-up leaves running besides the windows. Dropping it ends the
// shortcut thread.
struct Services {
  std::unique_ptr<hotkeys::ShortcutThread> shortcut_thread;
};

// What runs once the toolkit is up, on the UI thread: the settings are read,
// the shortcut service starts with the saved combination and goes into
// `state`, the shell window is built and shown, the tray icon is added, and
// a combination that could not be taken is reported in a box that does not
// wait for the user. An error ends start-up; a missing tray icon does not.
// A background start with a saved site, on a desktop that shows tray icons,
// leaves the window hidden: the site loads behind it, and the shortcut, the
// tray icon or another start bring it up.
Result<Services> startup_hook(platform::Runtime& runtime, AppState& state,
                              StartMode start = StartMode::normal);

}  // namespace pelt::app
