#pragma once

#include "app/bridge.hpp"
#include "platform/runtime.hpp"

namespace pelt::app {

// The whole life of the process on `runtime`: assembly, the single-instance
// hand-over, start-up, the event loop and the exit. Returns the exit code.
int run_application(platform::Runtime& runtime, const CommandTable& commands);

// The fixed configuration: the identifier, the compiled-in pages and icon,
// and the browsing-data folder.
Result<platform::RuntimeConfig> assemble_runtime_config();

// What runs once the toolkit is up: the shell window, shown.
Status startup_hook(platform::Platform& platform);

}  // namespace pelt::app
