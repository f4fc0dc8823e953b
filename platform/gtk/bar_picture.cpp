#include "platform/gtk/bar_picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_windows.hpp"
#include "platform/gtk/program_icon.hpp"
#include "platform/palette.hpp"

namespace pelt::platform::gtk {
namespace {

// The bar's measures, as the shell page's style sheet has them, and its
// colours, from the same palette as the page's: the page replaces the
// picture without a visible step.
constexpr double kHeight = 40;
constexpr double kButtonWidth = 44;
constexpr double kIconLeft = 14;
constexpr double kIconSize = 18;
constexpr double kTitleLeft = kIconLeft + kIconSize + 10;
constexpr double kTitleSize = 13;

struct Rgb {
  double r, g, b;
};

constexpr Rgb rgb(std::uint32_t value) {
  return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

struct Point {
  double x, y;
};

// The gear's outline in its 24-unit box (the page's icon, moved down one unit).
constexpr std::array<Point, 24> kGear{{
    {9.5, 5},     {10.2, 3},   {13.8, 3},    {14.5, 5},   {16.5, 5.9},  {18.5, 5.5},
    {20.3, 8.6},  {19, 10.2},  {19.2, 12.5}, {20.6, 14},  {18.8, 17.2}, {16.8, 16.9},
    {14.8, 17.9}, {14, 19.9},  {10.4, 19.9}, {9.7, 17.9}, {7.7, 16.9},  {5.7, 17.2},
    {3.9, 14},    {5.3, 12.5}, {5.4, 10.2},  {4, 8.6},    {5.8, 5.5},   {7.8, 5.9},
}};

enum class Glyph { gear, minimise, maximise, close };

struct Picture {
  BarPicture bar;
  GdkPixbuf* icon = nullptr;  // owned; nullptr draws no icon
  Shared* shared = nullptr;
  std::string window;  // the label of the window it lies in
  // The button a press went down on: it acts when released over it.
  std::optional<Glyph> pressed;
  std::optional<Glyph> hovered;  // under the pointer
};

// The bar's buttons, left to right.
std::vector<Glyph> buttons_of(const BarPicture& bar) {
  std::vector<Glyph> buttons;
  if (bar.settings_button)
    buttons.push_back(Glyph::gear);
  buttons.insert(buttons.end(), {Glyph::minimise, Glyph::maximise, Glyph::close});
  return buttons;
}

double buttons_left(const BarPicture& bar, double width) {
  return width - kButtonWidth * static_cast<double>(buttons_of(bar).size());
}

// What lies at (x, y) of a bar `width` wide: a button, the title (all of
// the bar left of the buttons, which moves the window), or neither.
struct BarSpot {
  std::optional<Glyph> button;
  bool title = false;
};

BarSpot spot_at(const BarPicture& bar, double width, double x, double y) {
  if (y < 0 || y >= kHeight || x < 0 || x >= width)
    return {};
  const double left = buttons_left(bar, width);
  if (x < left)
    return {.button = std::nullopt, .title = true};
  const auto buttons = buttons_of(bar);
  const auto index =
      std::min(static_cast<std::size_t>((x - left) / kButtonWidth), buttons.size() - 1);
  return {.button = buttons[index], .title = false};
}

void free_picture(gpointer data) {
  auto* picture = static_cast<Picture*>(data);
  if (picture->icon != nullptr)
    g_object_unref(picture->icon);
  delete picture;
}

// The bytes of a data: address, or nothing.
std::optional<std::string> data_address_bytes(std::string_view address) {
  if (!address.starts_with("data:"))
    return std::nullopt;
  const auto comma = address.find(',');
  if (comma == std::string_view::npos)
    return std::nullopt;
  const std::string_view head = address.substr(0, comma);
  const std::string body{address.substr(comma + 1)};
  if (head.ends_with(";base64")) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(body.c_str(), &length);
    std::string decoded(reinterpret_cast<char*>(bytes), length);
    g_free(bytes);
    return decoded;
  }
  char* unescaped = g_uri_unescape_string(body.c_str(), nullptr);
  if (unescaped == nullptr)
    return std::nullopt;
  std::string decoded{unescaped};
  g_free(unescaped);
  return decoded;
}

GdkPixbuf* icon_from(std::string_view address, int size) {
  const auto bytes = data_address_bytes(address);
  if (!bytes || bytes->empty())
    return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, size, size);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon != nullptr)
      g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

// The program icon closest to `size` from above, scaled to it: the site's
// once it has one, as the desktop shows it.
GdkPixbuf* program_icon(Shared& shared, int size) {
  GdkPixbuf* best = nullptr;
  for (GdkPixbuf* icon : program_icons(shared)) {
    const int width = gdk_pixbuf_get_width(icon);
    if (best == nullptr || (width >= size && width < gdk_pixbuf_get_width(best)) ||
        gdk_pixbuf_get_width(best) < size) {
      best = icon;
    }
  }
  if (best == nullptr)
    return nullptr;
  return gdk_pixbuf_scale_simple(best, size, size, GDK_INTERP_BILINEAR);
}

void set_colour(cairo_t* cr, const Rgb& colour) {
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
}

// One of the bar's button glyphs, centred at (cx, cy), stroked as the page
// strokes its 16-unit icons drawn 14 pixels wide (the gear: 24 units, 18).
void draw_glyph(cairo_t* cr, Glyph glyph, double cx, double cy) {
  cairo_save(cr);
  const double box = glyph == Glyph::gear ? 24 : 16;
  const double size = glyph == Glyph::gear ? 18 : 14;
  const double scale = size / box;
  cairo_translate(cr, cx - size / 2, cy - size / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_line_width(cr, 1.3);
  switch (glyph) {
    case Glyph::gear:
      cairo_move_to(cr, kGear[0].x, kGear[0].y);
      for (const Point& point : kGear) cairo_line_to(cr, point.x, point.y);
      cairo_close_path(cr);
      cairo_new_sub_path(cr);
      cairo_arc(cr, 12, 12.8, 3, 0, 2 * G_PI);
      break;
    case Glyph::minimise:
      cairo_move_to(cr, 2, 8);
      cairo_line_to(cr, 14, 8);
      break;
    case Glyph::maximise:
      cairo_rectangle(cr, 3, 3, 10, 10);
      break;
    case Glyph::close:
      cairo_move_to(cr, 3, 3);
      cairo_line_to(cr, 13, 13);
      cairo_move_to(cr, 13, 3);
      cairo_line_to(cr, 3, 13);
      break;
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto& picture = *static_cast<const Picture*>(data);
  const Palette& palette = picture.bar.theme == FrameTheme::dark ? kDarkPalette : kLightPalette;
  const Rgb bar = rgb(palette.bar);
  const Rgb ink = rgb(palette.ink);
  const double width = gtk_widget_get_allocated_width(widget);

  set_colour(cr, rgb(palette.page));
  cairo_paint(cr);
  set_colour(cr, bar);
  cairo_rectangle(cr, 0, 0, width, kHeight);
  cairo_fill(cr);
  // The bottom line: the ink at 8 % over the bar.
  const Rgb line{ink.r * 0.08 + bar.r * 0.92, ink.g * 0.08 + bar.g * 0.92,
                 ink.b * 0.08 + bar.b * 0.92};
  set_colour(cr, line);
  cairo_rectangle(cr, 0, kHeight - 1, width, 1);
  cairo_fill(cr);

  if (picture.icon != nullptr) {
    gdk_cairo_set_source_pixbuf(cr, picture.icon, kIconLeft, (kHeight - kIconSize) / 2);
    cairo_paint(cr);
  }

  const auto buttons = buttons_of(picture.bar);
  const double left = buttons_left(picture.bar, width);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const double x = left + kButtonWidth * static_cast<double>(i);
    const bool hovered = picture.hovered == buttons[i];
    const bool close = buttons[i] == Glyph::close;
    // Under the pointer a button takes the page's hover colours: the soft
    // face, the close button the danger one.
    if (hovered) {
      set_colour(cr, rgb(close ? palette.danger : palette.soft));
      cairo_rectangle(cr, x, 0, kButtonWidth, kHeight - 1);
      cairo_fill(cr);
    }
    set_colour(cr, hovered && close ? rgb(palette.on_danger) : ink);
    draw_glyph(cr, buttons[i], x + kButtonWidth / 2, (kHeight - 1) / 2);
  }
  set_colour(cr, ink);

  PangoLayout* layout = gtk_widget_create_pango_layout(widget, picture.bar.title.c_str());
  PangoFontDescription* font =
      pango_font_description_from_string("Inter, Microsoft YaHei UI, Segoe UI, sans-serif");
  pango_font_description_set_absolute_size(font, kTitleSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_width(layout, static_cast<int>(std::max(0.0, left - kTitleLeft) * PANGO_SCALE));
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(layout, &text_width, &text_height);
  cairo_move_to(cr, kTitleLeft, std::round((kHeight - 1 - text_height) / 2));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

// The picture's bar works as the page's will: the user may reach for it
// the moment the window shows, seconds before the page can answer. The
// gear waits for the page (the settings are the page's own dialog).
gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& picture = *static_cast<Picture*>(data);
  picture.pressed.reset();
  if (event->button != GDK_BUTTON_PRIMARY)
    return TRUE;
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
  const auto spot =
      spot_at(picture.bar, gtk_widget_get_allocated_width(widget), event->x, event->y);
  if (spot.title && event->type == GDK_2BUTTON_PRESS) {
    toggle_maximised(window);
  } else if (spot.title && event->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_move_drag(window, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  } else if (event->type == GDK_BUTTON_PRESS) {
    picture.pressed = spot.button;
  }
  return TRUE;
}

// The button under the pointer shows it, as the page's do; the gear, which
// does nothing until the page is up, does not light up.
void hover(GtkWidget* widget, Picture& picture, std::optional<Glyph> button) {
  if (button == Glyph::gear)
    button.reset();
  if (picture.hovered == button)
    return;
  picture.hovered = button;
  gtk_widget_queue_draw(widget);
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto& picture = *static_cast<Picture*>(data);
  hover(widget, picture,
        spot_at(picture.bar, gtk_widget_get_allocated_width(widget), event->x, event->y).button);
  return FALSE;
}

// A pointer that jumps in (warped, or the window shown under it) brings
// no motion: where it came in counts.
gboolean on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
  auto& picture = *static_cast<Picture*>(data);
  std::optional<Glyph> under;
  if (event->type == GDK_ENTER_NOTIFY)
    under = spot_at(picture.bar, gtk_widget_get_allocated_width(widget), event->x, event->y).button;
  hover(widget, picture, under);
  return FALSE;
}

gboolean on_release(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& picture = *static_cast<Picture*>(data);
  const auto pressed = std::exchange(picture.pressed, std::nullopt);
  if (event->button != GDK_BUTTON_PRIMARY || !pressed ||
      spot_at(picture.bar, gtk_widget_get_allocated_width(widget), event->x, event->y).button !=
          pressed) {
    return TRUE;
  }
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
  switch (*pressed) {
    case Glyph::minimise:
      if (WindowEntry* entry = picture.shared->window(picture.window))
        minimise_window(*entry);
      break;
    case Glyph::maximise:
      toggle_maximised(window);
      break;
    case Glyph::close:
      // As every close request: the program asks what to do.
      gtk_window_close(window);
      break;
    case Glyph::gear:
      break;
  }
  return TRUE;
}

// Drawn over the view: its window goes above the view's, whichever the
// toolkit made first.
void on_realize(GtkWidget* widget, gpointer) {
  if (GdkWindow* window = gtk_widget_get_window(widget))
    gdk_window_raise(window);
}

struct StandInRef {
  Shared* shared;
  std::string label;
};

}  // namespace

void stand_in_for(Shared& shared, ViewEntry& entry, GtkWidget* area, const BarPicture& bar) {
  auto* picture = new Picture{.bar = bar,
                              .icon = nullptr,
                              .shared = &shared,
                              .window = entry.window,
                              .pressed = std::nullopt,
                              .hovered = std::nullopt};
  picture->icon = icon_from(bar.icon, static_cast<int>(kIconSize));
  if (picture->icon == nullptr)
    picture->icon = program_icon(shared, static_cast<int>(kIconSize));

  GtkWidget* widget = gtk_drawing_area_new();
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                    GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(on_press), picture);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(on_release), picture);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_motion), picture);
  g_signal_connect(widget, "enter-notify-event", G_CALLBACK(on_crossing), picture);
  g_signal_connect(widget, "leave-notify-event", G_CALLBACK(on_crossing), picture);
  // The picture is freed with the widget, as its draw handler goes.
  g_signal_connect_data(
      widget, "draw", G_CALLBACK(on_draw), picture,
      +[](gpointer data, GClosure*) { free_picture(data); }, GConnectFlags{});
  g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize), nullptr);
  gtk_layout_put(GTK_LAYOUT(area), widget, 0, 0);
  gtk_widget_show(widget);
  entry.stand_in = widget;
  if (bar.at_most.count() > 0) {
    entry.stand_in_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(bar.at_most.count()),
        +[](gpointer data) {
          const auto& ref = *static_cast<StandInRef*>(data);
          if (ViewEntry* view = ref.shared->view(ref.label)) {
            view->stand_in_timer = 0;  // this source ends on its own
            reveal_page(*view);
          }
          return G_SOURCE_REMOVE;
        },
        new StandInRef{&shared, entry.label},
        +[](gpointer data) { delete static_cast<StandInRef*>(data); });
  }
}

void place_stand_in(ViewEntry& entry, int x, int y, int width, int height) {
  if (entry.stand_in == nullptr)
    return;
  GtkWidget* area = gtk_widget_get_parent(entry.stand_in);
  gtk_layout_move(GTK_LAYOUT(area), entry.stand_in, x, y);
  gtk_widget_set_size_request(entry.stand_in, width, height);
}

void reveal_page(ViewEntry& entry) {
  entry.last_frame = false;
  if (entry.stand_in_timer != 0) {
    g_source_remove(entry.stand_in_timer);
    entry.stand_in_timer = 0;
  }
  if (entry.stand_in == nullptr)
    return;
  GtkWidget* widget = std::exchange(entry.stand_in, nullptr);
  gtk_widget_destroy(widget);
}

}  // namespace pelt::platform::gtk
