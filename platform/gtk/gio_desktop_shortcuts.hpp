#pragma once

#include <memory>

#include "platform/desktop_shortcuts.hpp"

namespace pelt::platform::gtk {

// The desktop's shortcuts through GIO: xdg-desktop-portal's GlobalShortcuts
// interface on the session bus, and GNOME's custom keybindings through
// GSettings (whatever backend the session uses: dconf, or a keyfile).
// The portal's presses arrive on a thread of its own ("pelt-portal"), which
// runs from the first binding to the object's end.
std::unique_ptr<DesktopShortcuts> make_desktop_shortcuts();

}  // namespace pelt::platform::gtk
