#pragma once

#include "platform/platform.hpp"

namespace pelt::shell {

// Brings the shell window back in front of the user: shown, restored and
// focused, or the overlay focused when a dialog is up. Failures are ignored.
void wake_shell(platform::Platform& platform);

}  // namespace pelt::shell
