#pragma once

#include "app/task_pool.hpp"
#include "browser/download_service.hpp"
#include "hotkeys/desktop_route.hpp"
#include "hotkeys/hotkeys.hpp"
#include "permissions/broker.hpp"
#include "platform/platform.hpp"
#include "settings/settings_read.hpp"

namespace pelt::app {

// What lives for the whole run and every part of the program may reach.
// Windows and views are not here: they are found by label at each use.
struct AppState {
  platform::Platform platform;
  TaskPool& tasks;
  // The shortcut service; a handle to none until start-up has started it.
  hotkeys::Hotkeys hotkeys;
  // The registry of staged downloads behind its lock, and the hand-offs.
  browser::DownloadService& downloads;
  // Websites' permission requests and the file of answers; none where a
  // test leaves them out.
  permissions::PermissionService* permissions = nullptr;
  // The desktop's side of the shortcut; none until start-up has made it.
  std::shared_ptr<hotkeys::DesktopRoute> desktop_route = nullptr;
  // The settings file as start-up read it, read again only once it changed.
  settings::SettingsReader settings{};
};

}  // namespace pelt::app
