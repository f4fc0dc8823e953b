#pragma once

#include <memory>

#include "platform/runtime.hpp"

namespace pelt::platform::gtk {

// The desktop runtime on GTK 3, WebKitGTK 4.1 and X11.
std::unique_ptr<Runtime> make_runtime();

}  // namespace pelt::platform::gtk
