#pragma once

// Which of the site's icons stands for the program on the desktop, and the
// bounds within which it is fetched and read. The engine's own favicon
// store decodes whatever icon a page names, whole, before anyone can look
// at its size (a 10000-pixel PNG costs some 400 MB): the program picks the
// icon itself and has the engine fetch it with a cap on its bytes and
// decode it within bounds. Pure functions, any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/page_icons.hpp"

namespace pelt::site {

// The sizes a page's icon is drawn at for the desktop, smallest first.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64};
// A page icon wider or taller than this is not used: nothing on the
// desktop shows one that large, and decoding it would cost far more than
// the few pixels are worth.
inline constexpr int kLargestPageIcon = 1024;
// An icon file larger than this is not read at all.
inline constexpr std::size_t kLargestIconFile = 1 << 20;
// A server that says nothing for this long gets no more time.
inline constexpr std::chrono::seconds kIconFetchTimeout{20};

// Whether the program fetches icons from `address`: http, https and data
// addresses only.
bool fetchable_icon_address(std::string_view address);

// The address to fetch for the desktop's icon, which is drawn at 16 to 64
// pixels: a scalable icon first (SVG or sizes "any"), then the smallest
// declared size of at least 64 pixels, then the largest smaller one, then
// a link with no usable size; among equals the last in the document, as
// browsers do. Links the program does not fetch are passed over. Without
// any link, the fallback; empty when there is none.
std::string choose_page_icon(const platform::PageIconLinks& links);

// The kind of picture in `bytes`, told from its first bytes as the
// desktop's MIME database tells it, among the kinds browsers show as
// favicons: PNG, JPEG, GIF, ICO, BMP and SVG. Empty for anything else,
// which is not read (the image library could read TIFF, TGA, XPM…: older,
// rarer code no page needs for an icon).
std::string icon_kind(std::span<const std::uint8_t> bytes);

// The bounds above, as the engine is told them.
platform::IconLimits page_icon_limits();

}  // namespace pelt::site
