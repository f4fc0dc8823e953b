/*
 * Opens the configured site through site::open_site; the start-up preload and the later command
 * both pass keep_page.
 */
#include "app/enter_site.hpp"

#include "site/site_view.hpp"

namespace pelt::app {

Status enter_site(platform::Platform& platform, site::SiteSession& session,
                  settings::SettingsReader& settings, std::string_view window) {
  const auto read = settings.read();
  // A settings error is returned here, before open_site is called, so no window or view changes.
  if (!read->site)
    return std::unexpected(read->site.error());
  return site::open_site(platform, session, window, *read->site, site::SiteChange::keep_page);
}

void preload_site(platform::Platform& platform, site::SiteSession& session, std::string_view window,
                  const url::Url& site) {
  (void)site::open_site(platform, session, window, site, site::SiteChange::keep_page);
}

}  // namespace pelt::app
