#pragma once

// The desktop's services: message boxes, the default handler, the program's
// icon and launcher count, and the tray icon.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/image.hpp"

namespace pelt::platform {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with one OK button. On the UI thread it is modal and returns
  // once closed; from any other thread it is queued and the call returns at once.
  virtual void message_box(std::string_view title, std::string_view text) = 0;
  // The same box without waiting for the user, from any thread, the UI
  // thread included: the event loop shows it and the call returns at once.
  // The box keeps no other window from being used.
  virtual void post_message_box(std::string_view title, std::string_view text) = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens `address` with the desktop's default handler, never through a shell.
  // The error is the launcher's own text.
  virtual Status open_with_default_handler(std::string_view address) = 0;
  // The icon the desktop shows for the program: its windows' icon (task
  // bar, window switcher), the tray icon and its notifications' icon.
  // Empty gives back the program's own (RuntimeConfig::icon_images).
  virtual void set_program_icon(std::vector<Image> icon) = 0;
  // The count docks and task managers show on the program's launcher
  // (the com.canonical.Unity.LauncherEntry signal); 0 shows none.
  virtual void set_launcher_count(std::int64_t count) = 0;
  // Starts this very program again with `args`, on its own, as a launcher
  // would (no shell); it outlives this one. For a further app of the
  // user's: `--app <id>`.
  virtual Status start_program(const std::vector<std::string>& args) = 0;
};

struct TrayMenuItem {
  std::string id;     // what TrayEvents::menu receives when the item is chosen
  std::string label;  // plain text: no access key, icon or check mark
};

struct TrayOptions {
  std::string id;     // the desktop's stable name for the icon
  std::string title;  // names the program where the desktop lists tray icons
  std::string tooltip;
  std::vector<TrayMenuItem> menu;  // top to bottom, no separators
};

// What the tray icon says beyond the program's icon.
struct TrayState {
  std::string tooltip;
  std::string badge;  // a few characters, such as "3" or "99+"
  bool attention = false;
};

// The icon in the desktop's notification area, drawn from the program icon
// (RuntimeConfig::icon_images, or what Desktop::set_program_icon gave). A
// left click on it reaches TrayEvents::activate; a right click opens the
// menu, and a chosen item reaches TrayEvents::menu with its id.
class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the one tray icon; it stays until the loop ends. A desktop that
  // has no notification area yet gets the icon as soon as one starts, so
  // this fails only when the desktop's message bus cannot be used at all.
  virtual Status create(const TrayOptions& options) = 0;
  // Whether something on the desktop draws tray icons right now (a
  // StatusNotifier host has registered with the watcher). False when the
  // desktop cannot say.
  virtual bool host_present() = 0;
  // Changes what the icon says: `badge` is drawn over the icon's corner
  // (empty: none) and `attention` asks the host to make the icon stand
  // out. Given before create(), it is kept for the icon to show once made.
  virtual Status set_state(const TrayState& state) = 0;
};

}  // namespace pelt::platform
