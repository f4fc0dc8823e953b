#include "platform/gtk/backdrop.hpp"

namespace pelt::platform::gtk {

Backdrop::Backdrop(GtkWindow* window) : window_(window) {
  start_handler_ = g_signal_connect(window, "draw", G_CALLBACK(on_draw_start), this);
  end_handler_ = g_signal_connect_after(window, "draw", G_CALLBACK(on_draw_end), this);
}

Backdrop::~Backdrop() {
  if (GTK_IS_WINDOW(window_)) {
    g_signal_handler_disconnect(window_, start_handler_);
    g_signal_handler_disconnect(window_, end_handler_);
  }
  if (picture_ != nullptr)
    cairo_surface_destroy(picture_);
}

bool Backdrop::start_picture(int width, int height) {
  if (picture_ != nullptr) {
    cairo_surface_destroy(picture_);
    picture_ = nullptr;
  }
  // The desktop may start or stop its compositor at any time, so this is
  // asked afresh each time.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  return !gdk_screen_is_composited(screen) && width >= 1 && height >= 1;
}

void Backdrop::capture_before_show(int x, int y, int width, int height) {
  if (!start_picture(width, height))
    return;
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window_)));
  // Reading the root window gives what the screen shows there, the windows
  // on it included: the window itself is not mapped yet.
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(root, x, y, width, height);
  if (pixels == nullptr)
    return;  // off the screen: the clear parts stay dark, as before
  picture_ = gdk_cairo_surface_create_from_pixbuf(pixels, gdk_window_get_scale_factor(root),
                                                  gtk_widget_get_window(GTK_WIDGET(window_)));
  g_object_unref(pixels);
  picture_width_ = width;
  picture_height_ = height;
}

void Backdrop::draw_before_show(GtkWidget* beneath, int x, int y, int width, int height) {
  GdkWindow* source = gtk_widget_get_window(beneath);
  if (!start_picture(width, height) || source == nullptr)
    return;
  const int scale = gdk_window_get_scale_factor(source);
  picture_ = gdk_window_create_similar_image_surface(source, CAIRO_FORMAT_ARGB32, width * scale,
                                                     height * scale, scale);
  cairo_t* cr = cairo_create(picture_);
  cairo_translate(cr, -x, -y);
  // The web views paint what they last showed, whether or not their window
  // is on the screen.
  gtk_widget_draw(beneath, cr);
  cairo_destroy(cr);
  picture_width_ = width;
  picture_height_ = height;
}

gboolean Backdrop::on_draw_start(GtkWidget*, cairo_t* cr, gpointer) {
  // The window paints its own background, and the web engine draws its
  // translucent page over what the window held before: without this, every
  // frame would darken the last, and a dialog shown again would keep parts
  // of the one before it.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

gboolean Backdrop::on_draw_end(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<Backdrop*>(data);
  if (self->picture_ == nullptr)
    return FALSE;
  // Runs once the window has drawn its content. The web engine replaces
  // pixels rather than blending them, so the picture goes underneath what is
  // there: full where the content is clear, in part where it is translucent.
  // When the window has been resized since (it follows its owner), the
  // picture is stretched to fit: better a slightly blurred site than black
  // bands.
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_save(cr);
  cairo_scale(cr, static_cast<double>(width) / self->picture_width_,
              static_cast<double>(height) / self->picture_height_);
  cairo_set_source_surface(cr, self->picture_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

}  // namespace pelt::platform::gtk
