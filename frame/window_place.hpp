#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/geometry.hpp"
#include "base/result.hpp"
#include "platform/platform.hpp"
#include "platform/windows.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

// Where the main window was, so that the next start puts it back: its
// client area's place and size in physical pixels (the size it has when not
// maximised), whether it was maximised, and the monitor it was on.
struct WindowPlace {
  base::PhysicalPosition position;
  base::PhysicalSize size;
  bool maximised = false;
  base::PhysicalRect monitor;
  bool operator==(const WindowPlace&) const = default;
};

// The name of the place's file in the program's data folder.
inline constexpr std::string_view kWindowPlaceFile = "window.json";

// The file's text, read strictly: one object with exactly the members
// `x`, `y`, `width`, `height`, `maximised` and `monitor` (an object of `x`,
// `y`, `width`, `height`), whole numbers within the desktop's range and
// sizes of at least a pixel. Anything else is an error, in the program's
// words.
Result<WindowPlace> parse_window_place(std::string_view text);
std::string format_window_place(const WindowPlace& place);

// Where the window goes back to among today's `monitors`: the saved place
// when its monitor is still there, with the same area, and the window's
// top edge (where the bar is) lies on it; none otherwise, and the window
// opens centred at its default size.
std::optional<WindowPlace> restored_place(const WindowPlace& saved,
                                          std::span<const base::PhysicalRect> monitors);

// Keeps the main window's place in a file of the data folder: reads it once
// at start, and writes it, whole and atomically, a moment after the window
// last moved or changed size, so a drag writes once. A window that is
// hidden, minimised or full screen keeps the place it had before. UI thread
// only, through `platform`.
class WindowPlaceKeeper {
 public:
  // `folder` empty: nothing is read or kept.
  // A write that fails is reported on the error stream and, the first of
  // the run, on screen (`failures`).
  WindowPlaceKeeper(platform::Platform platform, const shell::FullScreen& full_screen,
                    shell::SaveFailures& failures, std::filesystem::path folder,
                    std::string window);

  // The place saved by an earlier run, when the file has a good one. A file
  // that cannot be read or understood is reported on the error stream and
  // left as it is until the next write.
  std::optional<WindowPlace> saved() const;

  // Puts the (still hidden) window back where the saved place says, when
  // restored_place() finds it still on a monitor; else leaves it centred.
  // True when it moved.
  bool put_back();

  // The window moved, changed size or changed its maximised state.
  void window_changed();
  // Writes now what is waiting (the program is ending).
  void flush();

  // How long after the last change the file is written.
  static constexpr std::chrono::milliseconds kSettle{2000};

 private:
  void settle();
  std::optional<WindowPlace> current() const;

  platform::Platform platform_;
  const shell::FullScreen& full_screen_;
  shell::SaveFailures& failures_;
  std::filesystem::path folder_;
  std::string window_;
  std::optional<WindowPlace> last_;  // what the file holds, or will
  bool waiting_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace pelt::frame
