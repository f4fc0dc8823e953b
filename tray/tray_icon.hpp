#pragma once

#include <string_view>

#include "desktop/unread_badge.hpp"
#include "platform/desktop_services.hpp"
#include "platform/platform.hpp"

namespace pelt::tray {

// What pointing at the icon shows while the site has nothing unread.
inline constexpr std::string_view kTooltip = desktop::kTooltip;

// The tray menu's item ids, as the menu handler receives them.
inline constexpr std::string_view kWakeItem = "wake";
inline constexpr std::string_view kSettingsItem = "settings";
inline constexpr std::string_view kQuitItem = "quit";

// The icon with its tooltip and menu, as the desktop is to show it.
platform::TrayOptions tray_options();

// Puts the icon into the notification area. Runs once at start-up, after
// the shell window is shown; its error fails the start.
Status create_tray(platform::Platform& platform);

// A left click on the icon: the shell window comes back.
void handle_tray_click(platform::Platform& platform);

}  // namespace pelt::tray
