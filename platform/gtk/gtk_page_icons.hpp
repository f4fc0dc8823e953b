#pragma once

// A view's page icons, found and fetched by the program itself rather than
// by the engine's favicon store, which decodes whatever a page names,
// whole, in this process. A script in a world of the program's own
// reports the page's icon links to the view's icon_links hook; the host
// picks one and has it fetched here (WebViews::fetch_icon), with a cap on
// its bytes, and decoded within its bounds off the UI thread
// (page_icon_decoding.hpp).

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// Starts following the icon links of the pages `view` (labelled `label`)
// shows; it ends with the view. UI thread, before the view loads its first
// page.
void watch_page_icons(Shared& s, const std::string& label, WebKitWebView* view);

// Fetches `address` for `entry`'s page within `limits`, dropping the fetch
// before; `done` runs later on the UI thread, unless this fetch is dropped
// too. A view that does not watch its icons answers with an error.
Status fetch_page_icon(ViewEntry& entry, std::string_view address, const IconLimits& limits,
                       IconHandler done);

// Drops `entry`'s fetch, if one runs.
void stop_page_icon_fetch(ViewEntry& entry);

}  // namespace pelt::platform::gtk
