#pragma once

#include "frame/dialogs.hpp"
#include "platform/platform.hpp"
#include "platform/windows.hpp"

namespace pelt::frame {

// The application-wide window-event handler (UI thread). Close requests are
// always refused and become the shell page's close confirmation. The views
// and the overlay are laid out by the full screen and the dialog that
// `dialogs` knows of.
platform::CloseResponse handle_window_event(platform::Platform& platform, const Dialogs& dialogs,
                                            const platform::WindowEvent& event);

}  // namespace pelt::frame
