#pragma once

// Which of a page's icons stands for the site on the desktop. The page's
// icon script (page_icons.cpp) reports the icon links it finds; this picks
// the one worth fetching. No toolkit here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pelt::platform::gtk {

// The sizes a page's icon is scaled to for the desktop, smallest first.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64};
// A page icon wider or taller than this is not used: nothing on the
// desktop shows one that large, and decoding it would cost far more than
// the few pixels are worth.
inline constexpr int kLargestPageIcon = 1024;

// What the icon script may report: at most this many links, each address
// at most this long (a data: address carries the picture itself).
inline constexpr std::size_t kMostIconLinks = 16;
inline constexpr std::size_t kLongestIconAddress = 1 << 20;

// One `<link rel="icon">` of the page: its resolved address and its
// `sizes` and `type` attributes as written.
struct IconLink {
  std::string address;
  std::string sizes;
  std::string type;
};

struct IconReport {
  std::vector<IconLink> links;  // in document order
  // The site's root icon (origin + "/favicon.ico"), which browsers try when
  // a page names none; empty for pages that have no origin of their own.
  std::string fallback;
};

// The icon script's JSON report, checked: an object with `links` (an
// array of at most kMostIconLinks objects with string `address`, `sizes`
// and `type`) and a string `fallback`. Addresses over kLongestIconAddress
// are an error, as is anything else the script would never post.
Result<IconReport> read_icon_report(std::string_view json);

// Whether the program fetches icons from `address`: http, https and data
// addresses only.
bool fetchable_icon_address(std::string_view address);

// The address to fetch for the desktop's icon, which is drawn at 16 to 64
// pixels: a scalable icon first (SVG or sizes "any"), then the smallest
// declared size of at least 64 pixels, then the largest smaller one, then
// a link with no usable size; among equals the last in the document, as
// browsers do. Links the program does not fetch are passed over. Without
// any link, the fallback; empty when there is none.
std::string choose_page_icon(const IconReport& report);

}  // namespace pelt::platform::gtk
