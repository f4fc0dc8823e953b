#pragma once

// A see-through window on a desktop that cannot blend windows (X without a
// compositor): the X server ignores the window's alpha, so whatever the
// window leaves clear would show black. Such a window gets a still picture
// of the screen behind it, taken just before it is shown, and draws that
// under its content, so its clear parts look as they would with a
// compositor while nothing behind them changes.

#include <gtk/gtk.h>

#include <memory>

namespace pelt::platform::gtk {

class Backdrop {
 public:
  // From now on every frame of the window starts clear, and the picture, if
  // any, goes under the window's content.
  explicit Backdrop(GtkWindow* window);
  ~Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  // Called right before the window is mapped at (x, y), `width` × `height`
  // in the screen's logical pixels: takes the picture where the desktop
  // cannot blend, and drops an old one where it can.
  void capture_before_show(int x, int y, int width, int height);

 private:
  static gboolean on_draw_start(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean on_draw_end(GtkWidget* widget, cairo_t* cr, gpointer self);

  GtkWindow* window_;
  gulong start_handler_ = 0;
  gulong end_handler_ = 0;
  cairo_surface_t* picture_ = nullptr;
  int picture_width_ = 0;  // logical pixels
  int picture_height_ = 0;
};

}  // namespace pelt::platform::gtk
