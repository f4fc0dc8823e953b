#pragma once

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// The program's bar colours on a window's edge (and on a popup's bar).
void apply_frame_theme(GtkWindow* window, FrameTheme theme);
FrameTheme frame_theme_of(GtkWindow* window);
// Shows again the popups of `owner` that were hidden with it.
void show_popups_of(Shared& s, const std::string& owner);
// What the bar's buttons do to the window, for the drawn bar too.
void minimise_window(WindowEntry& e);
void toggle_maximised(GtkWindow* window);

class GtkWindows final : public Windows {
 public:
  explicit GtkWindows(Shared& shared) : s_(shared) {}

  Status create(const WindowOptions& options) override;
  bool exists(std::string_view label) override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status minimise(std::string_view label) override;
  Status unminimise(std::string_view label) override;
  Status maximise(std::string_view label) override;
  Status unmaximise(std::string_view label) override;
  Status set_full_screen(std::string_view label, bool full_screen) override;
  Status focus(std::string_view label) override;
  Status set_enabled(std::string_view label, bool enabled) override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status set_frame_theme(std::string_view label, FrameTheme theme) override;
  Status set_urgent(std::string_view label, bool urgent) override;
  Status start_drag(std::string_view label) override;
  Status request_close(std::string_view label) override;
  Status set_position(std::string_view label, base::PhysicalPosition position) override;
  Status set_size(std::string_view label, base::PhysicalSize size) override;
  Result<bool> is_visible(std::string_view label) override;
  Result<bool> is_minimised(std::string_view label) override;
  Result<bool> is_maximised(std::string_view label) override;
  Result<base::PhysicalSize> inner_size(std::string_view label) override;
  Result<base::PhysicalPosition> inner_position(std::string_view label) override;
  Result<double> scale_factor(std::string_view label) override;
  Result<std::uint64_t> native_handle(std::string_view label) override;
  Result<std::uint64_t> active_native_handle() override;
  Result<std::vector<base::PhysicalRect>> monitors() override;

  // Destroys every window at the end of the run.
  void destroy_all();

 private:
  // Takes the still picture a see-through window draws under its content,
  // right before it is mapped. UI thread.
  void take_backdrop(WindowEntry& e);
  // Runs `action` with the window on the UI thread.
  Status act(std::string_view label, const std::function<void(WindowEntry&)>& action);
  template <class T>
  Result<T> query(std::string_view label, const std::function<Result<T>(WindowEntry&)>& read) {
    return s_.ui.call<Result<T>>(
        [&]() -> Result<T> {
          WindowEntry* entry = s_.window(label);
          if (entry == nullptr)
            return fail(no_window(label));
          return read(*entry);
        },
        fail(loop_closed()));
  }

  Shared& s_;
};

}  // namespace pelt::platform::gtk
