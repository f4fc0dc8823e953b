#pragma once

#include "platform/platform.hpp"
#include "platform/windows.hpp"

namespace pelt::frame {

// The application-wide window-event handler (UI thread). Close requests are
// always refused and become the shell page's close confirmation.
platform::CloseResponse handle_window_event(platform::Platform& platform,
                                            const platform::WindowEvent& event);

}  // namespace pelt::frame
