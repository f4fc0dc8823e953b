#pragma once

// A page's icon read from the bytes the server sent, within bounds: the
// picture is never larger than kLargestPageIcon a side, whatever the file
// claims, and nothing but the usual icon formats is decoded. Touches no
// widget: runs on any thread, and the icon fetch runs it off the UI thread
// (a scalable icon may take a while to draw).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "platform/gtk/page_icon_links.hpp"
#include "platform/image.hpp"

namespace pelt::platform::gtk {

// An icon file larger than this is not read at all.
inline constexpr std::size_t kLargestIconFile = 1 << 20;

// The icon in `bytes` as small square images (kIconSizes), or why it is
// not used. The kind is told from the bytes themselves: PNG, JPEG, GIF,
// ICO, BMP and SVG. A raster picture whose header names more than
// kLargestPageIcon pixels a side is refused before its pixels are
// decoded; a scalable one is drawn at the largest icon size.
Result<std::vector<Image>> decode_page_icon(std::span<const std::uint8_t> bytes);

}  // namespace pelt::platform::gtk
