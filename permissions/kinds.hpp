#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/page_requests.hpp"

namespace pelt::permissions {

using platform::PermissionKind;

// The names a kind has in the permissions file and in the dialog's request
// ("notifications", "microphone", "camera", "screen", "geolocation",
// "popups").
std::string_view kind_name(PermissionKind kind);
std::optional<PermissionKind> kind_from_name(std::string_view name);

// The kinds of a request in one order, without repeats, so that the same
// request always reads the same.
std::vector<PermissionKind> normalised_kinds(std::vector<PermissionKind> kinds);

}  // namespace pelt::permissions
