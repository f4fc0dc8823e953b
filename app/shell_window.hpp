#pragma once

#include "platform/runtime.hpp"

namespace pelt::app {

// Creates the hidden shell window `main` with the shell page filling it.
Status create_shell_window(platform::Platform& platform);

// Divides `window`'s client area: the shell page takes the 40-pixel bar and
// the website the rest, or the shell page all of it while there is no site.
Status layout_views(platform::Platform& platform, std::string_view window);

}  // namespace pelt::app
