#include "site/same_site.hpp"

#include <libpsl.h>

#include "base/json_text.hpp"
#include "url/url.hpp"

namespace pelt::site {
namespace {

// Debian's list as the publicsuffix package keeps it up to date, or the
// copy built into the library where that file is missing.
const psl_ctx_t* suffix_list() {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

bool is_ip_address(std::string_view host) {
  if (host.starts_with('['))
    return true;
  // The URL parser writes every IPv4 form as four decimal numbers, and a
  // domain's last label is never all digits.
  const auto last_dot = host.rfind('.');
  const std::string_view last =
      last_dot == std::string_view::npos ? host : host.substr(last_dot + 1);
  return !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<PageSite> page_site(std::string_view address) {
  auto parsed = url::parse_url(address);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host ||
      parsed->host->empty())
    return std::nullopt;
  const std::string& host = *parsed->host;
  if (is_ip_address(host))
    return PageSite{parsed->scheme, host, true};
  const psl_ctx_t* list = suffix_list();
  const char* domain = list != nullptr ? psl_registrable_domain(list, host.c_str()) : nullptr;
  if (domain == nullptr)
    return PageSite{parsed->scheme, host, true};
  return PageSite{parsed->scheme, domain, false};
}

bool same_site(std::string_view page, std::string_view link) {
  const auto first = page_site(page);
  return first.has_value() && first == page_site(link);
}

std::string link_rule(std::string_view address, bool keep) {
  if (!keep)
    return "null";
  const auto site = page_site(address);
  if (!site)
    return "null";
  return "{\"scheme\":" + base::json_quote(site->scheme + ":") +
         ",\"domain\":" + base::json_quote(site->domain) +
         ",\"exact\":" + (site->exact ? "true" : "false") + "}";
}

}  // namespace pelt::site
