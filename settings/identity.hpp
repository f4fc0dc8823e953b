#pragma once

#include <string_view>

namespace pelt {

inline constexpr std::string_view kProductName = "Pelt";
inline constexpr std::string_view kMaker = "ferrow";
// The build's project version (CMakeLists.txt) is the one source.
inline constexpr std::string_view kVersion = PELT_VERSION;
// Keys the single running instance and names the per-user folders (settings,
// browsing data).
inline constexpr std::string_view kIdentifier = "app.ferrow.desktop";

}  // namespace pelt
