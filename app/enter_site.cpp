#include "app/enter_site.hpp"

#include "site/site_view.hpp"

namespace pelt::app {

Status enter_site(platform::Platform& platform, browser::DownloadService& downloads,
                  settings::SettingsReader& settings, std::string_view window) {
  const auto read = settings.read();
  if (!read->site)
    return std::unexpected(read->site.error());
  return site::open_site(platform, downloads, window, *read->site, site::SiteChange::keep_page);
}

void preload_site(platform::Platform& platform, browser::DownloadService& downloads,
                  std::string_view window, const url::Url& site) {
  (void)site::open_site(platform, downloads, window, site, site::SiteChange::keep_page);
}

}  // namespace pelt::app
