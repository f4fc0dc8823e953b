#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/unread_badge.hpp"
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

// Where take_snapshot hands the site's look (shell::look_of the snapshot)
// each time a snapshot differs from the last, with the address the site
// view was last opened at. UI thread.
using LookSink = std::function<void(const std::string& site, const shell::Look& look)>;

// The program has at most one site view, so one snapshot, kept in the site
// session (session.hpp): written on the UI thread by the view's hook, read
// by `metadata` on a worker. Only the functions below touch it, under its
// lock.
struct SnapshotSlot {
  std::mutex mutex;
  std::optional<std::string> json;
  // The remembered look, as a snapshot, until the view posts its own.
  std::optional<std::string> remembered;
  bool remembered_dark = false;
  std::string site;
  LookSink keep;
};

// The `metadata` command: the last snapshot the site view's watch posted,
// as JSON text, or "null" when there is no site view or it has posted none
// yet. Asks nothing of the page. Any thread.
std::string site_metadata(platform::Platform& platform, SnapshotSlot& slot);

// What the site view's world_message hook does with a post: keeps a
// snapshot that passes check_snapshot() as the one `metadata` answers, and
// when it differs from the last one tells the shell page
// (`siteMetadataChanged`), gives the main window its title when that is
// not empty and shows the title's unread count on the desktop (`badge`,
// the program's). Anything else is dropped. UI thread.
void take_snapshot(platform::Platform& platform, SnapshotSlot& slot, desktop::UnreadBadge& badge,
                   std::string_view json);

// Forgets the last snapshot: a new site view has posted nothing yet.
void forget_snapshot(SnapshotSlot& slot);

// The look the bar had the last time `site` was shown (read at start):
// until the site view posts its first snapshot, `metadata` answers it, so
// the bar starts with it rather than with the program's defaults. Any thread.
void remember_look(SnapshotSlot& slot, std::string_view site, const shell::Look& look);

// Whether the look remembered for `site` (remember_look) is dark and still
// stands. Any thread.
bool remembered_dark(SnapshotSlot& slot, std::string_view site);

// The site view shows `site` (the address open_site was given). Another
// address than the remembered look's forgets that look. UI thread.
void site_opened(SnapshotSlot& slot, std::string_view site);

// The address the site view was last opened at (site_opened), or "". Any
// thread.
std::string opened_site(SnapshotSlot& slot);

// Where take_snapshot hands the site's look from now on. UI thread.
void keep_looks(SnapshotSlot& slot, LookSink sink);

}  // namespace pelt::site
