#pragma once

#include <string_view>

#include "base/app_identity.hpp"

namespace pelt {

inline constexpr std::string_view kProductName = "Pelt";
inline constexpr std::string_view kMaker = "ferrow";
// The build's project version (CMakeLists.txt) is the one source.
inline constexpr std::string_view kVersion = PELT_VERSION;
// The default app's identifier, which the installed desktop entry and icon
// carry. A run's own identifier (it keys the single running instance and
// names the per-user folders) is base::current_app().id.
inline constexpr std::string_view kIdentifier = base::kDefaultAppId;

}  // namespace pelt
