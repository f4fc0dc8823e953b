#include "browser/launcher.hpp"

#include "platform/desktop_services.hpp"
#include "platform/platform.hpp"
#include "settings/site_url.hpp"

namespace pelt::browser {

Status open_in_browser(platform::Platform& platform, std::string_view address) {
  auto url = settings::check_site_url(address);
  if (!url)
    return std::unexpected(url.error());
  // The parsed form, not the raw text: what the browser receives is exactly
  // the address that passed the test.
  if (auto opened = platform.desktop.open_with_default_handler(url->href()); !opened) {
    return fail("无法打开默认浏览器（" + opened.error() + "）");
  }
  return {};
}

void report_browser_error(platform::Platform& platform, std::string_view message) {
  platform.dialogs.message_box("Pelt · 浏览器", message);
}

}  // namespace pelt::browser
