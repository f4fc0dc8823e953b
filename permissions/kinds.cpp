/*
 * Translates permission kinds to and from their names through one table, and puts lists of kinds
 * into a comparable form.
 */
#include "permissions/kinds.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pelt::permissions {
namespace {

// A kind without a row here is written as "unknown", which kind_from_name() does not accept back.
constexpr std::array<std::pair<PermissionKind, std::string_view>, 6> kNames{{
    {PermissionKind::notifications, "notifications"},
    {PermissionKind::microphone, "microphone"},
    {PermissionKind::camera, "camera"},
    {PermissionKind::screen, "screen"},
    {PermissionKind::geolocation, "geolocation"},
    {PermissionKind::popups, "popups"},
}};

}  // namespace

std::string_view kind_name(PermissionKind kind) {
  for (const auto& [known, name] : kNames) {
    if (known == kind)
      return name;
  }
  return "unknown";
}

std::optional<PermissionKind> kind_from_name(std::string_view name) {
  for (const auto& [kind, known] : kNames) {
    if (known == name)
      return kind;
  }
  return std::nullopt;
}

std::vector<PermissionKind> normalised_kinds(std::vector<PermissionKind> kinds) {
  // unique() drops only neighbouring repeats, so sorting comes first: camera, microphone, camera
  // ends as two kinds.
  std::ranges::sort(kinds);
  const auto repeats = std::ranges::unique(kinds);
  kinds.erase(repeats.begin(), repeats.end());
  return kinds;
}

}  // namespace pelt::permissions
