#pragma once

// Websites' permission requests, permission queries and notifications, as
// WebKitGTK reports them, handed to the view's hooks (PageRequestHooks).
// Program pages are never given a permission and never notify.

#include <webkit2/webkit2.h>

#include <string>

namespace pelt::platform::gtk {

struct Shared;

// The environment variable that gives websites the engine's stand-in
// camera and microphone instead of real devices. For tests only (a virtual
// desktop has no devices); it changes nothing else.
inline constexpr const char* kMockCaptureVariable = "PELT_TEST_MOCK_CAPTURE_DEVICES";

// A website's view: calls (WebRTC, media streams, screen sharing).
void enable_calls(WebKitSettings* settings);

// "scheme://host[:port]" of the page `view` shows; empty when it has none.
std::string page_origin(WebKitWebView* view);

// Connects a view's permission requests, queries and notifications.
void watch_permissions(Shared& shared, const std::string& label, WebKitWebView* view);

// Keeps the engine's notification permissions as the host last gave them,
// for every web process the engine starts.
void watch_notification_permissions(Shared& shared);
void apply_notification_permissions(Shared& shared);

}  // namespace pelt::platform::gtk
