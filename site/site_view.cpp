#include "site/site_view.hpp"

#include <algorithm>

#include "app/labels.hpp"
#include "app/shell_window.hpp"
#include "browser/launcher.hpp"
#include "settings/site_url.hpp"
#include "site/metadata.hpp"
#include "site/scripts.hpp"

namespace pelt::site {

using app::kBarHeight;
using app::kSiteView;

platform::WebViewHooks site_hooks(platform::Platform& platform) {
  platform::WebViewHooks hooks;
  // Only the website itself moves the view: other schemes (mail, files,
  // data, the program's own pages) are refused without a word. An iframe's
  // inline document (about:srcdoc) is the page's own content, not a way
  // out, and refusing it would leave such frames empty.
  hooks.approve_navigation = [](const std::string& address) {
    return address == "about:srcdoc" || settings::check_site_url(address).has_value();
  };
  hooks.new_window = [&platform](const std::string& address) {
    if (!settings::check_site_url(address))
      return;
    if (auto opened = browser::open_in_browser(platform, address); !opened) {
      browser::report_browser_error(platform, opened.error());
    }
  };
  hooks.load_finished = [&platform] { probe_site(platform, kSiteView); };
  hooks.title_changed = [&platform](const std::string&) { probe_site(platform, kSiteView); };
  return hooks;
}

Status open_site(platform::Platform& platform, std::string_view window, const url::Url& url,
                 bool changed) {
  if (platform.views.exists(kSiteView)) {
    if (changed) {
      if (auto navigated = platform.views.navigate(kSiteView, url.href()); !navigated)
        return navigated;
    }
  } else {
    auto size = platform.windows.inner_size(window);
    if (!size)
      return std::unexpected(size.error());
    auto scale = platform.windows.scale_factor(window);
    if (!scale)
      return std::unexpected(scale.error());
    const double width = size->width / *scale;
    const double height = size->height / *scale;

    platform::WebViewOptions view;
    view.label = kSiteView;
    view.window = window;
    view.address = url.href();
    view.bounds = {0, kBarHeight, width, std::max(height - kBarHeight, 1.0)};
    view.scripts.push_back({std::string{link_script()}, platform::ScriptFrames::all_frames});
    view.hooks = site_hooks(platform);
    if (auto created = platform.views.create(view); !created)
      return created;
  }
  if (auto laid_out = app::layout_views(platform, window); !laid_out)
    return laid_out;
  return platform.views.focus(kSiteView);
}

}  // namespace pelt::site
