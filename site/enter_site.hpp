#pragma once

#include "browser/download_service.hpp"
#include "platform/runtime.hpp"

namespace pelt::site {

// The `enter_site` command: opens the stored site in `window` (the caller's
// window), leaving an existing site view on the page it shows.
Status enter_site(platform::Platform& platform, browser::DownloadService& downloads,
                  std::string_view window);

}  // namespace pelt::site
