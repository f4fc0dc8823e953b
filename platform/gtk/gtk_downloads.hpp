#pragma once

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// Routes the engine's downloads to the download hooks of the view that
// started them. Downloads belong to the web context (the views' shared
// network session), not to a view, so this watches the context; a download
// without a website view behind it is cancelled before it writes anything.
void watch_downloads(Shared& shared);

}  // namespace pelt::platform::gtk
