#include "app/enter_site.hpp"

#include "settings/settings_file.hpp"
#include "settings/site_url.hpp"
#include "site/site_view.hpp"

namespace pelt::app {

Status enter_site(platform::Platform& platform, browser::DownloadService& downloads,
                  std::string_view window) {
  auto config = settings::load_config();
  if (!config)
    return std::unexpected(config.error());
  auto url = settings::check_site_url(config->url);
  if (!url)
    return std::unexpected(url.error());
  return site::open_site(platform, downloads, window, *url, site::SiteChange::keep_page);
}

void preload_site(platform::Platform& platform, browser::DownloadService& downloads,
                  std::string_view window, std::string_view saved_url) {
  auto url = settings::check_site_url(saved_url);
  if (!url)
    return;
  (void)site::open_site(platform, downloads, window, *url, site::SiteChange::keep_page);
}

}  // namespace pelt::app
