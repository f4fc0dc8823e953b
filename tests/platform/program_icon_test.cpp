/*
 * Checks the pictures made for the program's icon: page_icon_images turns a cairo surface into
 * square RGBA images, and with_badge draws a short text over a pixbuf. Results are judged by their
 * pixels, through helpers that read one pixel, count red ones or count runs of white columns, so
 * no reference pictures are needed. Surfaces and pixbufs are reference-counted C objects that each
 * test releases by hand.
 */
#include "platform/gtk/program_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "site/page_icon_policy.hpp"

namespace pelt::platform::gtk {
namespace {

using site::kIconSizes;
using site::kLargestPageIcon;

// Drawn at the sizes and within the bounds the program sets for the site's icon.
std::vector<Image> page_icon_images(cairo_surface_t* favicon) {
  // The qualifier reaches the two-argument function; the bare name would find this wrapper first.
  return gtk::page_icon_images(favicon, site::page_icon_limits());
}

// Colours are passed straight, but cairo stores ARGB32 premultiplied: blue 1 at alpha 0.5 is kept
// as about 128. The caller destroys the surface.
cairo_surface_t* filled(int width, int height, double r, double g, double b, double a = 1) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return surface;
}

std::array<int, 4> pixel(const Image& image, int x, int y) {
  // Rows follow each other without padding, four bytes a pixel: x 3, y 2 at width 16 is (2 * 16 +
  // 3) * 4 = 140.
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(PageIcon, IsScaledToTheSmallSizesInStraightRgba) {
  cairo_surface_t* favicon = filled(32, 32, 0, 0, 1, 0.5);
  const auto images = page_icon_images(favicon);
  // The surface is gone before the images are read, so they must hold their own pixels.
  cairo_surface_destroy(favicon);
  ASSERT_EQ(images.size(), std::size(kIconSizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Image& image = images[i];
    EXPECT_EQ(image.width, kIconSizes[i]);
    EXPECT_EQ(image.height, kIconSizes[i]);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * image.height * 4);
    const auto centre = pixel(image, image.width / 2, image.height / 2);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[2], 255) << "blue, not premultiplied";
    // Half of 255 is 127.5, so rounding either way is accepted.
    EXPECT_NEAR(centre[3], 128, 1);
  }
}

TEST(PageIcon, KeepsItsProportionsInTheSquare) {
  cairo_surface_t* favicon = filled(64, 16, 1, 0, 0);
  const auto images = page_icon_images(favicon);
  cairo_surface_destroy(favicon);
  ASSERT_FALSE(images.empty());
  // The strip fills rows 24 to 39, as (64 - 16) / 2 = 24 rows stay clear on each side; rows 2 and
  // 61 lie well outside it.
  const Image& image = images.back();  // 64 px: the strip is 16 px high, centred
  EXPECT_EQ(pixel(image, 32, 32)[3], 255);
  EXPECT_EQ(pixel(image, 32, 2)[3], 0);
  EXPECT_EQ(pixel(image, 32, 61)[3], 0);
}

TEST(PageIcon, NoneWhenItCannotOrShouldNotBeUsed) {
  // For the negative width cairo returns a surface in an error state, not null, so a null check
  // alone would not catch it. A recording surface is valid but has no pixel buffer.
  const struct {
    const char* name;
    cairo_surface_t* surface;
  } cases[] = {
      {"no icon", nullptr},
      {"too wide", cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLargestPageIcon + 1, 1)},
      {"too tall", cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 10000)},
      {"broken", cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 16)},
      {"not pixels", cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(page_icon_images(c.surface).empty()) << c.name;
    if (c.surface != nullptr)
      cairo_surface_destroy(c.surface);
  }
}

// Pixels of `image` that are the badge's red.
int red_pixels(GdkPixbuf* image) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  int count = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
      const guchar* p = pixels + y * gdk_pixbuf_get_rowstride(image) + x * channels;
      // The icon's blue fails on red (0x21 is 33) and white text fails on green and blue, so
      // neither is counted.
      if (p[0] > 180 && p[1] < 60 && p[2] < 60)
        ++count;
    }
  }
  return count;
}

TEST(Badge, IsDrawnOverTheIconAtEverySize) {
  for (const int size : {16, 24, 32, 64, 256}) {
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(icon, 0x2196f3ff);
    for (const char* badge : {"3", "99+"}) {
      GdkPixbuf* badged = with_badge(icon, badge);
      EXPECT_EQ(gdk_pixbuf_get_width(badged), size);
      EXPECT_EQ(gdk_pixbuf_get_height(badged), size);
      // At least a twentieth of the area, in whole pixels: more than 12 at size 16 and more than
      // 3276 at size 256.
      EXPECT_GT(red_pixels(badged), size * size / 20) << size << " " << badge;
      g_object_unref(badged);
    }
    GdkPixbuf* plain = with_badge(icon, "");
    EXPECT_EQ(plain, icon) << "no badge: the icon itself";
    // with_badge returns a reference of the caller's own even when it returns the icon itself,
    // hence two releases of one object.
    g_object_unref(plain);
    g_object_unref(icon);
  }
}

// Runs of neighbouring columns with white dots in the badge's rows: one per
// character where the characters stand apart.
int white_column_runs(GdkPixbuf* image, int rows) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  int runs = 0;
  bool in_run = false;
  for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
    bool white = false;
    for (int y = 0; y < rows; ++y) {
      const guchar* p = pixels + y * gdk_pixbuf_get_rowstride(image) + x * channels;
      white = white || (p[0] > 230 && p[1] > 230 && p[2] > 230);
    }
    // Only the step from a column without white to one with it counts: white, white, none, white
    // gives 2.
    runs += white && !in_run ? 1 : 0;
    in_run = white;
  }
  return runs;
}

TEST(Badge, KeepsEveryCharacterApartAtSixteenPixels) {
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gdk_pixbuf_fill(icon, 0x2196f3ff);
  const struct {
    const char* badge;
    int characters;
  } cases[] = {{"3", 1}, {"12", 2}, {"99", 2}, {"99+", 3}};
  for (const auto& c : cases) {
    GdkPixbuf* badged = with_badge(icon, c.badge);
    // The top 8 rows are half the icon. Three runs for "99+" need a column free of white between
    // neighbouring characters and none inside a character.
    EXPECT_EQ(white_column_runs(badged, 8), c.characters) << c.badge;
    g_object_unref(badged);
  }
  g_object_unref(icon);
}

}  // namespace
}  // namespace pelt::platform::gtk
