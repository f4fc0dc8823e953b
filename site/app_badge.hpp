#pragma once

#include <string>
#include <string_view>

#include "desktop/unread_badge.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"

namespace pelt::site {

// The count a page's badge shows: numbers beyond what a title's count can
// say read as that many "or more"; no number, a mark alone.
desktop::Count count_of(const platform::AppBadge& badge);

// What the site view's app_badge hook does: a badge from a page whose
// origin is that of `site` (the saved site's address) shows on the desktop
// in place of the title's count, until that page's document goes; from any
// other origin it is dropped. UI thread.
void take_app_badge(platform::Platform& platform, desktop::UnreadBadge& badge,
                    std::string_view site, std::string_view origin, const platform::AppBadge& set);

}  // namespace pelt::site
