#pragma once

#include <string_view>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace pelt::browser {

// Opens an http or https address with the user's default browser. The
// address must pass the site address test first; a refused one never
// reaches the desktop and comes back as the test's message.
Status open_in_browser(platform::Platform& platform, std::string_view address);

// Tells the user, in a box titled "Pelt · 浏览器", that a hand-over to the
// browser failed. Modal on the UI thread; from other threads it is queued
// and the call returns at once.
void report_browser_error(platform::Platform& platform, std::string_view message);

}  // namespace pelt::browser
