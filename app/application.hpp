#pragma once

#include <memory>

#include "app/bridge.hpp"
#include "app/state.hpp"
#include "hotkeys/hotkeys.hpp"
#include "platform/runtime.hpp"

namespace pelt::app {

// The whole life of the process on `runtime`: assembly, the single-instance
// hand-over, start-up, the event loop and the exit. Returns the exit code.
int run_application(platform::Runtime& runtime, const CommandTable& commands);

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
Result<Services> startup_hook(platform::Runtime& runtime, AppState& state);

}  // namespace pelt::app
