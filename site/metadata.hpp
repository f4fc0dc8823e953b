#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime.hpp"

namespace pelt::site {

// The probe's cuts: what the watch may post, in UTF-16 code units as the
// page counts them.
inline constexpr std::size_t kTitleLimit = 512;
inline constexpr std::size_t kIconLimit = 8192;

// A snapshot the watch in the site view posted, checked: an object with
// exactly the string members `title` (at most kTitleLimit units), `theme`
// ("dark", "light" or empty), `icon` and `fallback` (at most kIconLimit
// units each). Gives it again as compact JSON in that member order, or an
// error for anything else.
Result<std::string> check_snapshot(std::string_view json);

// The `metadata` command: the last snapshot the site view's watch posted,
// as JSON text, or "null" when there is no site view or it has posted none
// yet. Asks nothing of the page. Any thread.
std::string site_metadata(platform::Platform& platform);

// What the site view's world_message hook does with a post: keeps a
// snapshot that passes check_snapshot() as the one `metadata` answers, and
// when it differs from the last one tells the shell page
// (`siteMetadataChanged`), gives the main window its title when that is
// not empty and shows the title's unread count on the desktop (the
// program's badge). Anything else is dropped. UI thread.
void take_snapshot(platform::Platform& platform, std::string_view json);

// Forgets the last snapshot: a new site view has posted nothing yet.
void forget_snapshot();

}  // namespace pelt::site
