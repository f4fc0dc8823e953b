// url-check: reads one address per line on stdin and writes one JSON object
// per line: {"input", "href", "site"} when the URL parser accepts the line,
// {"input", "failure": true, "site"} when it does not. "site" is what
// check_site_url makes of the line: the accepted href or its message. The
// conformance script compares this output with a browser engine's URL parser.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/utf8.hpp"
#include "settings/site_url.hpp"
#include "url/url.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    nlohmann::json out;
    // The parser reads invalid UTF-8 as U+FFFD; echo the line the same way so
    // the JSON stays valid and matches what the parser saw.
    out["input"] = pelt::base::to_valid_utf8(line);
    const auto parsed = pelt::url::parse_url(line);
    if (parsed) {
      out["href"] = parsed->href();
    } else {
      out["failure"] = true;
    }
    const auto site = pelt::settings::check_site_url(line);
    out["site"] = site ? site->href() : site.error();
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}
