#pragma once

#include "platform/geometry.hpp"
#include "platform/runtime.hpp"

namespace pelt::shell {

// The smallest client area the shell window may have, in logical pixels.
inline constexpr platform::LogicalSize kMinimumClientSize{410, 430};

// Creates the hidden shell window `main` with the shell page filling it.
Status create_shell_window(platform::Platform& platform);

// `window`'s client area in logical pixels: its physical size over its scale.
Result<platform::LogicalSize> logical_client_size(platform::Platform& platform,
                                                  std::string_view window);

// Divides `window`'s client area: the shell page takes the 40-pixel bar and
// the website the rest, or the shell page all of it while there is no site.
// One step on the UI thread.
Status layout_views(platform::Platform& platform, std::string_view window);

}  // namespace pelt::shell
