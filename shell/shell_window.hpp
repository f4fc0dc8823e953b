#pragma once

#include <chrono>

#include "platform/geometry.hpp"
#include "platform/runtime.hpp"

namespace pelt::shell {

// The smallest client area the shell window may have, in logical pixels.
inline constexpr platform::LogicalSize kMinimumClientSize{410, 430};

// Creates the hidden shell window `main`, still empty.
Status create_shell_window(platform::Platform& platform);

// Adds the shell page to `main`: all of its client area, or the bar when a
// website is already there. The page then lets the website go first: it
// loads once the website has a title or has loaded, or after
// `site_first_at_most`.
Status create_shell_page(platform::Platform& platform,
                         std::chrono::milliseconds site_first_at_most);

// `window`'s client area in logical pixels: its physical size over its scale.
Result<platform::LogicalSize> logical_client_size(platform::Platform& platform,
                                                  std::string_view window);

// Divides `window`'s client area: the shell page takes the 40-pixel bar and
// the website the rest, or the shell page all of it while there is no site.
// One step on the UI thread.
// While the website is full screen it takes the whole client area and the
// bar is out of sight.
Status layout_views(platform::Platform& platform, std::string_view window);

// Whether the website shows full screen (its own request, or F11). UI thread.
void set_site_full_screen(bool full_screen);
bool site_full_screen();

}  // namespace pelt::shell
