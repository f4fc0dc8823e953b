#include "platform/gtk/page_icon_decoding.hpp"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gtk/program_icon.hpp"

namespace pelt::platform::gtk {
namespace {

// The loader hands over the bytes in pieces this large, so a header that
// asks for too much is seen before most of the pixels are read.
constexpr std::size_t kPiece = 4096;

struct Decoding {
  const IconLimits* limits = nullptr;
  bool scalable = false;
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto& decoding = *static_cast<Decoding*>(data);
  if (width <= 0 || height <= 0)
    return;
  if (decoding.scalable) {
    // Drawn straight at the size the desktop shows, proportions kept.
    const double largest = decoding.limits->sizes.empty() ? 0 : decoding.limits->sizes.back();
    const double scale = largest / std::max(width, height);
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
  } else if (width > decoding.limits->largest_side || height > decoding.limits->largest_side) {
    // A size of nothing makes the reader stop before it makes room for
    // the pixels: however well they compress, none is decoded.
    decoding.too_large = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

// The error's message (or `fallback`), the error freed.
std::string message_of(GError*& error, std::string_view fallback) {
  std::string text =
      error != nullptr && error->message != nullptr ? error->message : std::string{fallback};
  g_clear_error(&error);
  return text;
}

// Cairo's premultiplied native-order ARGB from the pixbuf's straight RGB(A)
// bytes; the toolkit's own conversion needs a display and its thread.
cairo_surface_t* surface_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int from_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* from = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || channels < 3)
    return surface;
  const int to_stride = cairo_image_surface_get_stride(surface);
  unsigned char* to = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    const guint8* in = from + static_cast<std::ptrdiff_t>(y) * from_stride;
    auto* out = reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(y) * to_stride);
    for (int x = 0; x < width; ++x, in += channels) {
      const unsigned alpha = channels == 4 ? in[3] : 255;
      const auto times_alpha = [alpha](unsigned value) { return (value * alpha + 127) / 255; };
      out[x] =
          alpha << 24 | times_alpha(in[0]) << 16 | times_alpha(in[1]) << 8 | times_alpha(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace

Result<std::vector<Image>> decode_page_icon(std::span<const std::uint8_t> bytes,
                                            const IconLimits& limits) {
  if (bytes.empty())
    return fail("the icon is empty");
  if (bytes.size() > limits.largest_file)
    return fail("the icon file is too large");
  const std::string type = limits.kind_of ? limits.kind_of(bytes) : std::string{};
  if (type.empty())
    return fail("the icon is not a picture of a kind icons come in");

  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(type.c_str(), &error);
  if (loader == nullptr)
    return fail(message_of(error, "no reader for " + type));
  Decoding decoding{&limits};
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  decoding.scalable = format != nullptr && gdk_pixbuf_format_is_scalable(format);
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &decoding);

  bool written = true;
  for (std::size_t at = 0; at < bytes.size() && written && !decoding.too_large; at += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader, bytes.data() + at, length, &error);
  }
  // Closing also ends a loader that was stopped half way; its error then
  // says nothing new.
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &close_error : nullptr);
  Result<std::vector<Image>> result = fail("the icon could not be read");
  if (decoding.too_large) {
    result =
        fail("the icon is larger than " + std::to_string(limits.largest_side) + " pixels a side");
  } else if (!written) {
    result = fail(message_of(error, "the icon could not be read"));
  } else if (!closed) {
    result = fail(message_of(close_error, "the icon could not be read"));
  } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
    cairo_surface_t* surface = surface_of(pixbuf);
    std::vector<Image> images = page_icon_images(surface, limits);
    cairo_surface_destroy(surface);
    if (!images.empty())
      result = std::move(images);
  }
  g_clear_error(&error);
  g_clear_error(&close_error);
  g_signal_handlers_disconnect_by_data(loader, &decoding);
  g_object_unref(loader);
  return result;
}

}  // namespace pelt::platform::gtk
