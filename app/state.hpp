#pragma once

#include <mutex>

#include "app/ad_blocking.hpp"
#include "app/task_pool.hpp"
#include "browser/download_service.hpp"
#include "desktop/unread_badge.hpp"
#include "frame/bar_recovery.hpp"
#include "frame/dialogs.hpp"
#include "frame/window_place.hpp"
#include "hotkeys/desktop_route.hpp"
#include "hotkeys/hotkeys.hpp"
#include "permissions/broker.hpp"
#include "platform/platform.hpp"
#include "settings/settings_read.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "site/session.hpp"

namespace pelt::app {

// What lives for the whole run and every part of the program may reach.
// Windows and views are not here: they are found by label at each use. The
// run's state below the services (the full screen, the badge, the frame's
// dialogs, the site session) is made with it and goes with it; each part
// gets a reference to what it keeps.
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

  // Whether the website fills the main window.
  shell::FullScreen full_screen{};
  // The site's unread count on the tray icon and the launcher.
  desktop::UnreadBadge badge{};
  // The overlay's dialogs: the leave question, the site's own dialogs.
  frame::Dialogs dialogs{full_screen};
  // Whether a failed store has been shown on screen yet.
  shell::SaveFailures save_failures{};
  // The bar's page when its process ends: it comes back with the dialog
  // that was up.
  std::shared_ptr<frame::BarRecovery> bar = std::make_shared<frame::BarRecovery>(platform, dialogs);
  // The website's run state across its views.
  site::SiteSession site{downloads, full_screen, badge, save_failures};
  // Saves run one at a time (save.hpp). The lock is this run's: it pairs
  // the file with this state's live shortcut.
  std::mutex saving{};
  // The main window's place across runs; none where a test leaves it out.
  frame::WindowPlaceKeeper* window_place = nullptr;
  // Ads and trackers blocked in the site, by the user's switch; none where
  // a test leaves it out.
  std::shared_ptr<AdBlocking> ad_blocking = nullptr;
};

}  // namespace pelt::app
