#pragma once

// What the page's icon script (gtk_page_icons.cpp) posts: the icon links
// it finds, as JSON, checked before it goes to the view's hook. No toolkit
// here.

#include <cstddef>
#include <string_view>

#include "base/result.hpp"
#include "platform/page_icons.hpp"

namespace pelt::platform::gtk {

// What the icon script may report: at most this many links, each address
// at most this long (a data: address carries the picture itself).
inline constexpr std::size_t kMostIconLinks = 16;
inline constexpr std::size_t kLongestIconAddress = 1 << 20;

// The icon script's JSON report, checked: an object with `links` (an
// array of at most kMostIconLinks objects with string `address`, `sizes`
// and `type`) and a string `fallback`. Addresses over kLongestIconAddress
// are an error, as is anything else the script would never post.
Result<PageIconLinks> read_icon_report(std::string_view json);

}  // namespace pelt::platform::gtk
