#include "site/app_badge.hpp"

#include "platform/ui_thread.hpp"
#include "site/unread.hpp"
#include "url/url.hpp"

namespace pelt::site {
namespace {

// The origin of an address as the URL standard serialises it; empty when
// it has none to compare ("null", or no address at all).
std::string origin_of(std::string_view address) {
  auto parsed = url::parse_url(address);
  if (!parsed)
    return {};
  std::string origin = parsed->origin();
  return origin == "null" ? std::string{} : origin;
}

}  // namespace

desktop::Count count_of(const platform::AppBadge& badge) {
  if (badge.count == 0)
    return {.flag = badge.flag};
  if (badge.count > kUnreadLimit)
    return {.count = kUnreadLimit, .more = true};
  return {.count = static_cast<std::uint32_t>(badge.count)};
}

void take_app_badge(platform::Platform& platform, desktop::UnreadBadge& badge,
                    std::string_view site, std::string_view origin, const platform::AppBadge& set) {
  platform::require_ui_thread(platform.loop);
  const std::string own = origin_of(site);
  if (own.empty() || origin_of(origin) != own)
    return;
  badge.show_page_count(platform, count_of(set));
}

}  // namespace pelt::site
