#pragma once

// The desktop's own ways of running a shortcut for a program. In a Wayland
// session the program's key grab (through Xwayland) sees the keys only while
// one of its windows has the focus; the desktop itself can make a shortcut
// global, through xdg-desktop-portal's global-shortcut service where the
// session's portal has one, or, on GNOME, through a custom keybinding in
// GNOME's own settings that runs a command.
//
// Threading: any thread. Calls may wait on the session bus, at most as long
// as they are told; the portal's presses arrive on a thread of the
// backend's own.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::platform {

// What the session is, as its environment says.
struct SessionInfo {
  bool wayland = false;  // XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY set
  bool gnome = false;    // XDG_CURRENT_DESKTOP names GNOME
};

// One shortcut offered to the portal.
struct PortalShortcut {
  std::string id;           // the program's own name for it
  std::string description;  // what the desktop shows the user
  std::string trigger;      // the preferred trigger, e.g. "CTRL+ALT+g"
};

// A custom keybinding in GNOME's settings.
struct GnomeKeybinding {
  std::string name;     // what GNOME's keyboard settings list
  std::string command;  // the command line it runs
  std::string binding;  // GNOME's accelerator, e.g. "<Control><Alt>g"
};

enum class KeybindingWrite { written, unchanged };

class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;

  virtual SessionInfo session() = 0;

  // Binds `shortcut` through the portal's global-shortcut service, in one
  // session kept for the program's life (a second call binds again in the
  // same session), and runs `activated` on each press. Waits at most
  // `limit` for each of the portal's answers: no service, a portal without
  // the interface, a refusal or silence are errors.
  virtual Status bind_portal_shortcut(const PortalShortcut& shortcut,
                                      std::function<void()> activated,
                                      std::chrono::milliseconds limit) = 0;

  // Makes GNOME's list of custom keybindings hold `keybinding` once: the
  // entry named like it (else a new one) takes its command and binding when
  // they differ; every other entry stays as it is. An error when GNOME's
  // settings schemas are not installed.
  virtual Result<KeybindingWrite> write_gnome_keybinding(const GnomeKeybinding& keybinding) = 0;
};

}  // namespace pelt::platform
