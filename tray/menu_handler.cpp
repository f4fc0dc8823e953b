#include "tray/menu_handler.hpp"

#include "frame/leave.hpp"
#include "platform/platform.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/wake.hpp"
#include "tray/tray_icon.hpp"

namespace pelt::tray {

void handle_menu(platform::Platform& platform, frame::Dialogs& dialogs, std::string_view item_id) {
  if (item_id == kWakeItem) {
    shell::wake_shell(platform);
  } else if (item_id == kSettingsItem) {
    shell::wake_shell(platform);
    // The page decides: the settings dialog when a website is open, else the
    // focus in its first-run form. It asks the host for the dialog itself.
    (void)shell::call_page(platform, shell::kShellView, {.function = "openSettings"});
  } else if (item_id == kQuitItem) {
    // The one way out, shared with the close confirmation's quit: the
    // website may ask its leave question first.
    frame::quit(platform, dialogs);
  }
}

}  // namespace pelt::tray
