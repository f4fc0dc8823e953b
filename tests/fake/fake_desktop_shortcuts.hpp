#pragma once

// A desktop whose session kind, global-shortcut portal and GNOME settings a
// test sets, and which records what it was asked. Any thread.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/desktop_shortcuts.hpp"

namespace pelt::testing {

class FakeDesktopShortcuts final : public platform::DesktopShortcuts {
 public:
  // An X11 session unless the test says otherwise.
  platform::SessionInfo info;
  Status portal;  // the portal's answer to a binding
  Result<platform::KeybindingWrite> gnome = platform::KeybindingWrite::written;

  std::vector<platform::PortalShortcut> bound;
  std::vector<platform::GnomeKeybinding> written;
  std::function<void()> activated;  // the last binding's press handler
  std::chrono::milliseconds limit{0};

  platform::SessionInfo session() override {
    std::lock_guard lock{mutex_};
    return info;
  }
  Status bind_portal_shortcut(const platform::PortalShortcut& shortcut,
                              std::function<void()> on_press,
                              std::chrono::milliseconds wait) override {
    std::lock_guard lock{mutex_};
    bound.push_back(shortcut);
    limit = wait;
    activated = portal ? std::move(on_press) : nullptr;
    return portal;
  }
  Result<platform::KeybindingWrite> write_gnome_keybinding(
      const platform::GnomeKeybinding& keybinding) override {
    std::lock_guard lock{mutex_};
    written.push_back(keybinding);
    return gnome;
  }

 private:
  std::mutex mutex_;
};

}  // namespace pelt::testing
