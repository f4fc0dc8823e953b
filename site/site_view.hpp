#pragma once

#include <string_view>

#include "platform/runtime.hpp"
#include "url/url.hpp"

namespace pelt::site {

// Shows `url` in the site view beneath the bar of `window`: creates the view
// the first time, otherwise sends it to `url` only when `changed` is set.
// Then lays out the window and focuses the site.
Status open_site(platform::Platform& platform, std::string_view window, const url::Url& url,
                 bool changed);

// The site view's policy, as hooks the engine calls on the UI thread:
// navigations only to addresses that pass the site address test, every new
// window handed to the default browser and refused, and the window title
// following the page.
platform::WebViewHooks site_hooks(platform::Platform& platform);

}  // namespace pelt::site
