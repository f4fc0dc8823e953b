#pragma once

#include "platform/platform.hpp"
#include "settings/settings_read.hpp"
#include "site/session.hpp"
#include "url/url.hpp"

namespace pelt::app {

// The `enter_site` command: opens the stored site in `window` (the caller's
// window), leaving an existing site view on the page it shows. The site is
// what `settings` last read, unless the file changed since.
Status enter_site(platform::Platform& platform, site::SiteSession& session,
                  settings::SettingsReader& settings, std::string_view window);

// Starts the site view at start-up, beside the shell page, at the saved
// address that passed the site address test; `enter_site` then finds it in
// place. A failure is left for `enter_site` to report when the shell page
// asks. Any thread.
void preload_site(platform::Platform& platform, site::SiteSession& session, std::string_view window,
                  const url::Url& site);

}  // namespace pelt::app
