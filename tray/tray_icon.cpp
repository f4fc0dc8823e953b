#include "tray/tray_icon.hpp"

#include "base/app_identity.hpp"
#include "desktop/unread_badge.hpp"
#include "shell/labels.hpp"
#include "shell/wake.hpp"

namespace pelt::tray {

platform::TrayOptions tray_options() {
  return platform::TrayOptions{
      .id = base::current_app().id,
      .title = shell::shell_title(),
      .tooltip = desktop::tooltip_text({}),
      .menu =
          {
              {.id = std::string{kWakeItem}, .label = "打开青舟"},
              // The ellipsis is the one character U+2026.
              {.id = std::string{kSettingsItem}, .label = "设置…"},
              {.id = std::string{kQuitItem}, .label = "退出青舟"},
          },
  };
}

Status create_tray(platform::Platform& platform) {
  return platform.tray.create(tray_options());
}

void handle_tray_click(platform::Platform& platform) {
  shell::wake_shell(platform);
}

}  // namespace pelt::tray
