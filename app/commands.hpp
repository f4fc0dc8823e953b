#pragma once

#include "app/bridge.hpp"

namespace pelt::app {

// The host commands the program's pages may call.
CommandTable command_table();

}  // namespace pelt::app
