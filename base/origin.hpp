#pragma once

#include <string>
#include <string_view>

namespace pelt::base {

// The program's own pages are served under a private scheme, never http or
// https, so the site view's navigation policy refuses them by scheme alone.
inline constexpr std::string_view kAppScheme = "pelt";

// Host names the runtime reserves for itself. The asset host serves the
// compiled-in pages; the command host names the channel through which those
// pages reach the host. Both end in ".localhost", which never resolves off
// the machine, and the site address test refuses http(s) addresses on them
// so a website can never pose as the program.
inline constexpr std::string_view kAssetHost = "app.pelt.localhost";
inline constexpr std::string_view kCommandHost = "ipc.pelt.localhost";

// "pelt://app.pelt.localhost"
std::string app_origin();

// The address of one embedded page file, e.g. app_url("index.html").
std::string app_url(std::string_view path);

// True when `address` is a document of the program's own origin.
bool is_app_address(std::string_view address);

}  // namespace pelt::base
