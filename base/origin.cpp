#include "base/origin.hpp"

namespace pelt::base {

std::string app_origin() {
  std::string origin{kAppScheme};
  origin += "://";
  origin += kAssetHost;
  return origin;
}

std::string app_url(std::string_view path) {
  std::string url = app_origin();
  url += '/';
  url += path;
  return url;
}

bool is_app_address(std::string_view address) {
  const std::string prefix = app_origin() + "/";
  // Compare the whole origin plus the path's slash, so that
  // "pelt://app.pelt.localhost.evil/" or userinfo tricks do not match.
  return address.starts_with(prefix);
}

}  // namespace pelt::base
