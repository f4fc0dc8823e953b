/*
 * Keeps the run's identity in one static object that use_app replaces and current_app reads, and
 * takes identifiers apart to check them.
 */
#include "base/app_identity.hpp"

namespace pelt::base {
namespace {

constexpr std::size_t kMaxSlug = 40;

AppIdentity& chosen() {
  static AppIdentity app;
  return app;
}

bool is_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > kMaxSlug || (slug[0] >= '0' && slug[0] <= '9'))
    return false;
  for (const char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

}  // namespace

std::string_view slug_of(std::string_view id) {
  // The length is tested before the dot is indexed, which keeps the index in range. The default
  // identifier has 18 characters, so one of 19 or fewer has no slug, even if it ends in a dot.
  if (!id.starts_with(kDefaultAppId) || id.size() <= kDefaultAppId.size() + 1 ||
      id[kDefaultAppId.size()] != '.')
    return {};
  return id.substr(kDefaultAppId.size() + 1);
}

bool is_app_id(std::string_view id) {
  // A foreign identifier yields an empty slug, which is_slug refuses.
  return id == kDefaultAppId || is_slug(slug_of(id));
}

std::string program_title(const AppIdentity& app) {
  if (app.is_default() || app.name.empty())
    return "Pelt · 青舟";
  return app.name + " · 青舟";
}

const AppIdentity& current_app() {
  return chosen();
}

void use_app(AppIdentity app) {
  chosen() = std::move(app);
}

}  // namespace pelt::base
