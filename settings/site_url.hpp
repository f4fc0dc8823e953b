#pragma once

#include <string_view>

#include "base/result.hpp"
#include "url/url.hpp"

namespace pelt::settings {

// The one test every site address passes before the program shows, stores,
// compares or hands it on: white space trimmed, parsed as an absolute URL,
// http or https, with a host that is not one of the runtime's own hosts.
// The answer's href() is the address's stored and compared form. Keeps no
// state; safe on any thread.
pelt::Result<url::Url> check_site_url(std::string_view text);

// `text` without the Unicode white space around it, the first step of the
// test.
std::string_view trim_white_space(std::string_view text);

// The two answers check_site_url gives instead of a URL.
inline constexpr std::string_view kIncompleteAddress = "请输入完整网址，例如 https://example.com";
inline constexpr std::string_view kUnreachableAddress = "请输入可访问的 HTTP 或 HTTPS 网站地址";

}  // namespace pelt::settings
