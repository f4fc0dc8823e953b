#pragma once

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// Puts the stand-in for `entry`'s page (WebViewOptions::stand_in) over the
// view, at `bounds`, until reveal_page() or `picture.at_most`. UI thread.
void stand_in_for(Shared& shared, ViewEntry& entry, GtkWidget* area, const BarPicture& picture);

// Moves the stand-in with its view.
void place_stand_in(ViewEntry& entry, int x, int y, int width, int height);

// The page has painted: its stand-in goes. UI thread.
void reveal_page(ViewEntry& entry);

}  // namespace pelt::platform::gtk
