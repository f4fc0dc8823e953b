#pragma once

// The program's top-level windows: always frameless, the program draws its
// own bar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"
#include "base/result.hpp"

namespace pelt::platform {

enum class FrameTheme { light, dark };

struct WindowOptions {
  std::string label;
  std::string title;
  base::LogicalSize size;
  std::optional<base::LogicalSize> min_size;  // of the client area
  bool centred = true;
  bool resizable = true;
  bool shadow = true;  // frameless windows keep the desktop's shadow
  bool transparent = false;
  bool taskbar = true;  // false: no taskbar / pager entry of its own
  std::string owner;    // label of the owning window, or empty
};

class Windows {
 public:
  virtual ~Windows() = default;
  // Windows are always frameless; the program draws its own bar.
  virtual Status create(const WindowOptions& options) = 0;
  virtual bool exists(std::string_view label) = 0;

  // A window's popups (WebViewHooks::popups) go with it: hiding it hides
  // them, showing it shows again those it hid.
  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status minimise(std::string_view label) = 0;
  virtual Status unminimise(std::string_view label) = 0;
  virtual Status maximise(std::string_view label) = 0;
  virtual Status unmaximise(std::string_view label) = 0;
  // Full screen, with nothing of the desktop around it; leaving gives back
  // the size and maximised state from before.
  virtual Status set_full_screen(std::string_view label, bool full_screen) = 0;
  virtual Status focus(std::string_view label) = 0;
  virtual Status set_enabled(std::string_view label, bool enabled) = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  // Where the desktop leaves the window's edge to the program (no
  // compositor, so no shadow), the edge takes this theme's colours.
  virtual Status set_frame_theme(std::string_view label, FrameTheme theme) = 0;
  // The desktop's "look at me" mark (the urgency hint): the task bar
  // highlights the window until it is cleared.
  virtual Status set_urgent(std::string_view label, bool urgent) = 0;
  // Starts the desktop's interactive move, following the pointer until the
  // button is released.
  virtual Status start_drag(std::string_view label) = 0;
  // Delivers a close request, exactly as the window manager's close would.
  virtual Status request_close(std::string_view label) = 0;
  virtual Status set_position(std::string_view label, base::PhysicalPosition position) = 0;
  virtual Status set_size(std::string_view label, base::PhysicalSize size) = 0;

  virtual Result<bool> is_visible(std::string_view label) = 0;
  virtual Result<bool> is_minimised(std::string_view label) = 0;
  virtual Result<bool> is_maximised(std::string_view label) = 0;
  // Client area, without any frame or shadow.
  virtual Result<base::PhysicalSize> inner_size(std::string_view label) = 0;
  virtual Result<base::PhysicalPosition> inner_position(std::string_view label) = 0;
  virtual Result<double> scale_factor(std::string_view label) = 0;
  // The desktop's own id for the window (an X window on X11).
  virtual Result<std::uint64_t> native_handle(std::string_view label) = 0;
  // The desktop's id for the top-level window the user is working in, of
  // any program (the window manager's active window on X11); 0 when there
  // is none. Compare it with native_handle().
  virtual Result<std::uint64_t> active_native_handle() = 0;
  // The desktop's monitors, each as its whole area in physical pixels, the
  // primary first; empty when the desktop cannot say.
  virtual Result<std::vector<base::PhysicalRect>> monitors() = 0;
};

enum class CloseResponse { allow, prevent };

// `shown` and `hidden` follow Windows::show and hide (the tray), not the
// window being minimised or covered.
enum class WindowEventKind {
  resized,
  moved,
  scale_changed,
  close_requested,
  focused,
  destroyed,
  shown,
  hidden,
};

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

}  // namespace pelt::platform
