#pragma once

// A page's icon read from the bytes the server sent, within the bounds the
// host set (IconLimits): the picture is never larger than the largest side
// allowed, whatever the file claims, and nothing but the kinds the host
// names is decoded. Touches no widget: runs on any thread, and the icon
// fetch runs it off the UI thread (a scalable icon may take a while to
// draw).

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "platform/image.hpp"
#include "platform/page_icons.hpp"

namespace pelt::platform::gtk {

// The icon in `bytes` as square images (limits.sizes), or why it is not
// used. A file over limits.largest_file is not read; its kind is what
// limits.kind_of tells from the bytes, and one it names none for is
// refused. A raster picture whose header names more than
// limits.largest_side pixels a side is refused before its pixels are
// decoded; a scalable one is drawn at the largest size.
Result<std::vector<Image>> decode_page_icon(std::span<const std::uint8_t> bytes,
                                            const IconLimits& limits);

}  // namespace pelt::platform::gtk
