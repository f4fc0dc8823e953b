#pragma once

// A see-through window on a desktop that cannot blend windows (X without a
// compositor): the X server ignores the window's alpha, so whatever the
// window leaves clear would show black. Such a window gets a still picture
// of the screen behind it, taken just before it is shown (or, over a window
// still on its way back to the screen, of that window's own drawing), and
// draws that under its content, so its clear parts look as they would with
// a compositor while nothing behind them changes.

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

  // The same, for a window that lies over `beneath` alone while `beneath`
  // is not on the screen yet (the window manager has still to map the
  // window it belongs to): the picture is `beneath` drawn by itself, from
  // (x, y) in its own logical pixels.
  void draw_before_show(GtkWidget* beneath, int x, int y, int width, int height);

 private:
  static gboolean on_draw_start(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean on_draw_end(GtkWidget* widget, cairo_t* cr, gpointer self);
  // Drops the old picture; false where the desktop blends (no picture needed)
  // or the size is empty.
  bool start_picture(int width, int height);

  GtkWindow* window_;
  gulong start_handler_ = 0;
  gulong end_handler_ = 0;
  cairo_surface_t* picture_ = nullptr;
  int picture_width_ = 0;  // logical pixels
  int picture_height_ = 0;
};

}  // namespace pelt::platform::gtk
