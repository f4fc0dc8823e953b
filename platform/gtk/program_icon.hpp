#pragma once

// The program's icon as the desktop shows it: Pelt's own or the site's, on
// the windows, the tray icon (with the unread badge) and notifications.
// UI thread only.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string_view>
#include <vector>

#include "platform/gtk/shared.hpp"
#include "platform/image.hpp"
#include "platform/page_icons.hpp"

namespace pelt::platform::gtk {

// A page's icon as square images (limits.sizes), or none when it is not
// usable (broken, larger than limits.largest_side).
std::vector<Image> page_icon_images(cairo_surface_t* favicon, const IconLimits& limits);

// The icons in use now: the site's when it gave one, else the program's.
// The pixbufs belong to `s`.
const std::vector<GdkPixbuf*>& program_icons(Shared& s);

// Replaces the site's icon (empty: back to the program's own) and shows
// the result on every window and on the tray.
void set_site_icon(Shared& s, const std::vector<Image>& icon);

// `icon` with `badge` drawn over its top right corner: a new pixbuf of the
// same size. No badge gives a new reference to `icon` itself.
GdkPixbuf* with_badge(GdkPixbuf* icon, std::string_view badge);

// The one icon of `icons` closest to `size` pixels, or null.
GdkPixbuf* icon_near(const std::vector<GdkPixbuf*>& icons, int size);

}  // namespace pelt::platform::gtk
