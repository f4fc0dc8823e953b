#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "shell/look.hpp"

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

// The look the bar had the last time `site` was shown (read at start):
// until the site view posts its first snapshot, `metadata` answers it, so
// the bar starts with it rather than with the program's defaults. Any thread.
void remember_look(std::string_view site, const shell::Look& look);

// Whether the look remembered for `site` (remember_look) is dark and still
// stands. Any thread.
bool remembered_dark(std::string_view site);

// The site view shows `site` (the address open_site was given). Another
// address than the remembered look's forgets that look. UI thread.
void site_opened(std::string_view site);

// Where take_snapshot hands the site's look (shell::look_of the snapshot)
// each time a snapshot differs from the last, with the address the site
// view was last opened at. UI thread.
using LookSink = std::function<void(const std::string& site, const shell::Look& look)>;
void keep_looks(LookSink sink);

}  // namespace pelt::site
