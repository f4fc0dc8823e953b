#pragma once

#include <string_view>

#include "platform/platform.hpp"

namespace pelt::permissions {

// A click on a website's notification: the shell window comes back (from
// the tray if need be) with the website in front and focused, unless a
// dialog is up, which keeps the focus.
void show_site_for_notification(platform::Platform& platform, std::string_view view);

}  // namespace pelt::permissions
