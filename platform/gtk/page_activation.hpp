#pragma once

// Whether a window a website's page asks for answers the user: the
// engine's gesture on the request, or the activation the page still had
// when it called window.open (see activation_claims.hpp).

#include <webkit2/webkit2.h>

namespace pelt::platform::gtk {

// Sets up the views of `manager` (a website's views, and the popups that
// share its content) so that every window.open reaches the view's `create`
// and says whether the page had the user's activation when it asked.
void watch_page_activation(WebKitUserContentManager* manager, WebKitSettings* settings);

// Whether the window `opener`'s page asks for with `action` answers the
// user; each claim of the page answers one window.
bool answers_user(WebKitWebView* opener, WebKitNavigationAction* action);

}  // namespace pelt::platform::gtk
