#include "platform/gtk/program_icon.hpp"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelt::platform::gtk {
namespace {

// Cairo keeps premultiplied ARGB in native order; Image is straight RGBA.
Image image_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  Image image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image.rgba.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = row[x];
      const unsigned alpha = pixel >> 24;
      const auto straight = [alpha](unsigned value) -> std::uint8_t {
        return alpha == 0
                   ? 0
                   : static_cast<std::uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
      };
      image.rgba.push_back(straight((pixel >> 16) & 0xff));
      image.rgba.push_back(straight((pixel >> 8) & 0xff));
      image.rgba.push_back(straight(pixel & 0xff));
      image.rgba.push_back(static_cast<std::uint8_t>(alpha));
    }
  }
  return image;
}

GdkPixbuf* pixbuf_of(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return nullptr;
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

void apply_to_windows(Shared& s) {
  GList* list = nullptr;
  for (GdkPixbuf* icon : program_icons(s)) list = g_list_append(list, icon);
  for (auto& [label, entry] : s.windows) gtk_window_set_icon_list(entry->window, list);
  g_list_free(list);
}

}  // namespace

std::vector<Image> page_icon_images(cairo_surface_t* favicon, const IconLimits& limits) {
  if (favicon == nullptr || cairo_surface_status(favicon) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(favicon) != CAIRO_SURFACE_TYPE_IMAGE)
    return {};
  const int width = cairo_image_surface_get_width(favicon);
  const int height = cairo_image_surface_get_height(favicon);
  if (width <= 0 || height <= 0 || width > limits.largest_side || height > limits.largest_side)
    return {};
  std::vector<Image> images;
  for (const int size : limits.sizes) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(target);
    // Fitted into the square, centred, its proportions kept.
    const double scale =
        std::min(static_cast<double>(size) / width, static_cast<double>(size) / height);
    cairo_translate(cr, (size - width * scale) / 2, (size - height * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, favicon, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (drawn)
      images.push_back(image_of(target));
    cairo_surface_destroy(target);
    if (!drawn)
      return {};
  }
  return images;
}

const std::vector<GdkPixbuf*>& program_icons(Shared& s) {
  return s.site_icons.empty() ? s.icons : s.site_icons;
}

namespace {

// The largest of the site's pictures, written whole before it replaces the
// file a launcher may be reading. A site without an icon leaves the last
// one: the launcher keeps showing what the app looked like.
void keep_icon_file(Shared& s) {
  if (s.config.icon_file.empty() || s.site_icons.empty())
    return;
  GdkPixbuf* largest = *std::ranges::max_element(
      s.site_icons, {}, [](GdkPixbuf* icon) { return gdk_pixbuf_get_width(icon); });
  const std::string written = s.config.icon_file + ".new";
  GError* error = nullptr;
  if (!gdk_pixbuf_save(largest, written.c_str(), "png", &error, nullptr)) {
    std::fprintf(stderr, "Pelt: cannot keep the site's icon in %s: %s\n", written.c_str(),
                 error->message);
    g_error_free(error);
    return;
  }
  if (std::rename(written.c_str(), s.config.icon_file.c_str()) != 0) {
    std::remove(written.c_str());
    return;
  }
  if (s.events.process.icon_saved)
    s.events.process.icon_saved();
}

}  // namespace

void set_site_icon(Shared& s, const std::vector<Image>& icon) {
  std::vector<GdkPixbuf*> pixbufs;
  for (const Image& image : icon) {
    if (GdkPixbuf* pixbuf = pixbuf_of(image))
      pixbufs.push_back(pixbuf);
  }
  for (GdkPixbuf* old : s.site_icons) g_object_unref(old);
  s.site_icons = std::move(pixbufs);
  apply_to_windows(s);
  keep_icon_file(s);
  if (s.program_icon_changed)
    s.program_icon_changed();
}

namespace {

// Below this size no outline font keeps three characters apart: the badge
// is set in a 3 × 5 pixel font instead, one pixel per dot.
constexpr int kPixelFontBelow = 20;
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

// The dots of a digit or "+", row by row, the leftmost dot the highest bit.
const std::uint8_t* glyph_rows(char c) {
  static constexpr std::uint8_t kDigits[10][kGlyphHeight] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static constexpr std::uint8_t kPlus[kGlyphHeight] = {0, 2, 7, 2, 0};
  if (c >= '0' && c <= '9')
    return kDigits[c - '0'];
  return c == '+' ? kPlus : nullptr;
}

void pill_path(cairo_t* cr, double left, double top, double width, double height) {
  const double radius = height / 2;
  cairo_new_path(cr);
  cairo_arc(cr, left + radius, top + radius, radius, G_PI / 2, 3 * G_PI / 2);
  cairo_arc(cr, left + width - radius, top + radius, radius, 3 * G_PI / 2, G_PI / 2);
  cairo_close_path(cr);
}

void set_badge_red(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.85, 0.11, 0.14);
}

// The badge in the pixel font, in a pill as wide as the text needs at the
// top right corner. False when the text has a character the font lacks.
bool draw_pixel_badge(cairo_t* cr, int width, std::string_view text) {
  for (const char c : text) {
    if (glyph_rows(c) == nullptr)
      return false;
  }
  const int count = static_cast<int>(text.size());
  const int text_width = count * kGlyphWidth + (count - 1);
  const int pill_height = kGlyphHeight + 2;
  const int pill_width = std::min(width, std::max(pill_height, text_width + 4));
  const int left = width - pill_width;
  pill_path(cr, left, 0, pill_width, pill_height);
  set_badge_red(cr);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  int x = left + (pill_width - text_width + 1) / 2;
  for (const char c : text) {
    const std::uint8_t* rows = glyph_rows(c);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if ((rows[row] >> (kGlyphWidth - 1 - column)) & 1)
          cairo_rectangle(cr, x + column, 1 + row, 1, 1);
      }
    }
    x += kGlyphWidth + 1;
  }
  cairo_fill(cr);
  return true;
}

}  // namespace

GdkPixbuf* with_badge(GdkPixbuf* icon, std::string_view badge) {
  if (badge.empty())
    return GDK_PIXBUF(g_object_ref(icon));
  const int width = gdk_pixbuf_get_width(icon);
  const int height = gdk_pixbuf_get_height(icon);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gdk_cairo_set_source_pixbuf(cr, icon, 0, 0);
  cairo_paint(cr);
  if (std::min(width, height) < kPixelFontBelow && draw_pixel_badge(cr, width, badge)) {
    cairo_destroy(cr);
    GdkPixbuf* badged = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
    cairo_surface_destroy(surface);
    return badged != nullptr ? badged : GDK_PIXBUF(g_object_ref(icon));
  }

  // A red pill over the top right corner, as high as 60 % of the icon so
  // that two digits stay readable at small sizes; wider for more characters.
  const double side = std::min(width, height);
  // Whole pixels, so that the digits sit on the pixel grid.
  const double pill_height = std::round(std::max(9.0, side * 0.6));
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_font_options_t* font = cairo_font_options_create();
  cairo_font_options_set_hint_style(font, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_antialias(font, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, font);
  cairo_font_options_destroy(font);
  cairo_set_font_size(cr, pill_height * 0.82);
  const std::string text{badge};
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  const double pill_width = std::min(static_cast<double>(width),
                                     std::max(pill_height, extents.x_advance + pill_height * 0.35));
  const double left = width - pill_width;
  pill_path(cr, left, 0, pill_width, pill_height);
  set_badge_red(cr);
  // A white rim sets the pill off the icon where there is room for one;
  // at 16 pixels the digits need every pixel.
  if (side >= 24) {
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, side / 32);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Text too wide for the pill is squeezed rather than cut.
  const double room = pill_width - pill_height * 0.2;
  const double squeeze = extents.x_advance > room ? room / extents.x_advance : 1;
  cairo_save(cr);
  cairo_translate(cr, left + (pill_width - extents.x_advance * squeeze) / 2,
                  pill_height / 2 - (extents.y_bearing + extents.height / 2));
  cairo_scale(cr, squeeze, 1);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
  cairo_destroy(cr);

  GdkPixbuf* badged = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  cairo_surface_destroy(surface);
  return badged != nullptr ? badged : GDK_PIXBUF(g_object_ref(icon));
}

GdkPixbuf* icon_near(const std::vector<GdkPixbuf*>& icons, int size) {
  GdkPixbuf* best = nullptr;
  for (GdkPixbuf* icon : icons) {
    if (best == nullptr ||
        std::abs(gdk_pixbuf_get_width(icon) - size) < std::abs(gdk_pixbuf_get_width(best) - size))
      best = icon;
  }
  return best;
}

}  // namespace pelt::platform::gtk
