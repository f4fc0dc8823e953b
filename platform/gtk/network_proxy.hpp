#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/web_views.hpp"

namespace pelt::platform::gtk {

// The engine's connections from now on go through `proxy`.
void apply_network_proxy(WebKitWebContext* context, const NetworkProxy& proxy);

// An icon session's connections go the same way.
void apply_network_proxy(SoupSession* session, const NetworkProxy& proxy);

}  // namespace pelt::platform::gtk
