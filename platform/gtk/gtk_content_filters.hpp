#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// The engine's filter store: compiling rule lists into it and loading them
// back, both on the engine's own worker, answering on the UI thread.
void store_filters(Shared& shared, std::string folder, std::vector<ContentFilterSource> sources,
                   FilterDone done);
void use_filters(Shared& shared, std::string folder, std::vector<std::string> identifiers,
                 FilterDone done);

// A website view's content gets the filters in force as it is made.
void add_filters_in_force(const Shared& shared, WebKitUserContentManager* manager);

// Starts the first load of a website view, unless filters are being loaded:
// then it waits for them (at most a second), so that the page is filtered
// from its first request.
void load_when_filtered(Shared& shared, WebKitWebView* view, const std::string& label,
                        const std::string& address);

}  // namespace pelt::platform::gtk
