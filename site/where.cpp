#include "site/where.hpp"

#include "site/bar_notices.hpp"
#include "site/popups.hpp"
#include "site/same_site.hpp"

namespace pelt::site {

std::optional<platform::PopupBar> away_from_site(std::string_view page, std::string_view saved,
                                                 ConnectionState connection) {
  const auto here = page_site(page);
  if (!here || saved.empty() || here == page_site(saved))
    return std::nullopt;
  return popup_bar(page, connection);
}

nlohmann::ordered_json bar_connection(std::string_view page, std::string_view saved,
                                      ConnectionState connection) {
  if (const auto away = away_from_site(page, saved, connection)) {
    return {{"text", away->security},
            {"away", true},
            {"host", away->host},
            {"secure", away->secure || away->trusted_manually},
            {"trusted", away->trusted_manually},
            {"home", host_for_bar(saved)}};
  }
  if (connection == ConnectionState::trusted_manually)
    return {{"text", kTrustedManually}};
  return nullptr;
}

}  // namespace pelt::site
