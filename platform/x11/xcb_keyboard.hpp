#pragma once

#include <memory>
#include <string_view>

#include "platform/keyboard.hpp"

namespace pelt::platform::x11 {

// Opens a connection of its own to the X display `display` ("" for
// $DISPLAY) for one thread's use of the keyboard: passive grabs on the root
// window, their key events, and the state of every key.
//
// It speaks XCB rather than Xlib because a refused grab must be seen at the
// call that asked for it: XCB reports each checked request's error to its
// caller, whereas Xlib sends errors to one error handler per process, which
// the toolkit on the UI thread swaps in and out for its own error traps.
Result<std::unique_ptr<KeyboardConnection>> open_keyboard(std::string_view display);

}  // namespace pelt::platform::x11
