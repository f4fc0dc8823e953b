#pragma once

// The site's icon for the desktop, found and fetched by the program itself.
// The engine's own favicon store decodes whatever icon a page names, whole,
// in this process, before anyone can look at its size (a 10000-pixel PNG
// costs some 400 MB). Instead a script in a world of the program's own
// reports the page's icon links, the one to show is chosen
// (page_icon_links.hpp), fetched with a cap on its bytes and decoded within
// bounds off the UI thread (page_icon_decoding.hpp), and the view's
// `icon_changed` hook gets the result.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// Starts following the icons of the pages `view` (labelled `label`) shows;
// it ends with the view. UI thread, before the view loads its first page.
void watch_page_icons(Shared& s, const std::string& label, WebKitWebView* view);

}  // namespace pelt::platform::gtk
