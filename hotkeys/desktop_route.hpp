#pragma once

// Which way the wake shortcut reaches the program. In an X11 session the
// program's own key grab sees every press. In a Wayland session it sees the
// keys only while one of the program's (Xwayland) windows has the focus, so
// the desktop is asked to run the shortcut itself: through its
// global-shortcut portal, else, on GNOME, through a custom keybinding that
// runs `pelt --toggle`; failing both, the user is told what to bind.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/key_codes.hpp"
#include "platform/desktop_shortcuts.hpp"

namespace pelt::hotkeys {

enum class WakePath {
  key_grab,          // an X11 session: the program's own grab
  portal,            // the desktop's global-shortcut service
  gnome_keybinding,  // a custom keybinding in GNOME's settings
  focus_only,        // the grab alone: only while a window of ours has the focus
};

struct WakeRoute {
  WakePath path = WakePath::key_grab;
  // What the user should be told about it, or empty.
  std::string note;
};

inline constexpr std::string_view kPortalShortcutId = "wake";
inline constexpr std::string_view kPortalDescription = "唤醒青舟";
inline constexpr std::string_view kGnomeKeybindingName = "青舟";
// How long each of the portal's answers is waited for. The desktop may ask
// the user before it answers the binding; a portal that says nothing must
// not leave the shortcut undecided for long.
inline constexpr std::chrono::milliseconds kPortalLimit{5000};

// What the user is told when only the grab serves: `command` is what to
// bind in the desktop's keyboard settings.
std::string focus_only_note(std::string_view command);
// What the user is told of a combination the desktop cannot carry: the
// portal's, and in a GNOME session GNOME's too.
std::string cannot_express_note(bool gnome);

// The command line that wakes this binary, as the user would type it in the
// desktop's keyboard settings: `pelt --toggle` where the shell finds this
// very file as `pelt`, else its path (quoted as a shell reads it).
std::string wake_command(std::string_view program, bool found_as_pelt);

// This binary, as the desktop is to run it.
struct WakeProgram {
  std::string path;     // its absolute path: what GNOME's keybinding runs
  std::string command;  // what the user is told to bind, e.g. "pelt --toggle"
};

// The combination in the portal's trigger syntax ("CTRL+ALT+g") and in
// GNOME's accelerator syntax ("<Control><Alt>g"); none for a combination
// they cannot carry: modifiers only, two ordinary keys, or a key without an
// xkb name here.
std::optional<std::string> portal_trigger(const KeyCodeList& keys);
std::optional<std::string> gnome_accelerator(const KeyCodeList& keys);

// Finds the way for `keys` and sets it up: binds the portal's shortcut (its
// presses run `toggle`), or writes GNOME's keybinding to run the program's
// path with --toggle. Any thread but the UI thread: it may wait for the
// portal. Called again after a save, it binds again the same way.
WakeRoute route_wake_shortcut(platform::DesktopShortcuts& desktop, const KeyCodeList& keys,
                              const WakeProgram& program, std::function<void()> toggle);

// Whether a press the key grab sees should toggle: not where the desktop
// runs the shortcut itself, or one press would toggle twice.
inline bool key_grab_acts(WakePath path) {
  return path == WakePath::key_grab || path == WakePath::focus_only;
}

// The desktop's side of the wake shortcut for the program's life, shared by
// start-up and every save. Any thread; follow() may wait for the portal, so
// never on the UI thread.
class DesktopRoute {
 public:
  DesktopRoute(platform::DesktopShortcuts& desktop, WakeProgram program,
               std::function<void()> toggle)
      : desktop_(desktop), program_(std::move(program)), toggle_(std::move(toggle)) {}

  // Sets up the way for `keys` and keeps it; one follow at a time.
  WakeRoute follow(const KeyCodeList& keys);

  // Whether a press the key grab sees should toggle now.
  bool key_grab_acts() const { return grab_acts_; }
  // What the user should be told about the way taken last, or empty.
  std::string note() const;
  // The same once the first follow has found a way, waiting at most
  // `limit` for it (the portal may be slow to answer at start); none when
  // it is still looking. Any thread but the UI thread.
  std::optional<std::string> settled_note(std::chrono::milliseconds limit) const;

 private:
  platform::DesktopShortcuts& desktop_;
  const WakeProgram program_;
  const std::function<void()> toggle_;
  std::mutex follow_mutex_;
  std::atomic<bool> grab_acts_ = true;
  mutable std::mutex note_mutex_;
  mutable std::condition_variable settled_;
  bool followed_ = false;
  std::string note_;
};

}  // namespace pelt::hotkeys
