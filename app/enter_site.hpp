#pragma once

#include "browser/download_service.hpp"
#include "platform/platform.hpp"

namespace pelt::app {

// The `enter_site` command: opens the stored site in `window` (the caller's
// window), leaving an existing site view on the page it shows.
Status enter_site(platform::Platform& platform, browser::DownloadService& downloads,
                  std::string_view window);

// Starts the site view at start-up, beside the shell page, when `saved_url`
// passes the site address test; `enter_site` then finds it in place. Does
// nothing otherwise, and a failure is left for `enter_site` to report when
// the shell page asks. Any thread.
void preload_site(platform::Platform& platform, browser::DownloadService& downloads,
                  std::string_view window, std::string_view saved_url);

}  // namespace pelt::app
