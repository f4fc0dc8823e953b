#pragma once

#include <string_view>

#include "frame/dialogs.hpp"
#include "platform/platform.hpp"

namespace pelt::tray {

// The application-wide menu handler: acts on the chosen tray menu item by
// its id; unknown ids do nothing. Quitting may ask the website's leave
// question among `dialogs`. Runs on the UI thread; failures are ignored, as
// in every event handler.
void handle_menu(platform::Platform& platform, frame::Dialogs& dialogs, std::string_view item_id);

}  // namespace pelt::tray
