#pragma once

#include <string_view>

namespace pelt::app {

inline constexpr std::string_view kProductName = "Pelt";
inline constexpr std::string_view kMaker = "ferrow";
inline constexpr std::string_view kVersion = "0.3.2";
// Keys the single running instance and names the per-user folders.
inline constexpr std::string_view kIdentifier = "app.ferrow.desktop";

// The shell window's title while no website has given it one.
inline constexpr std::string_view kShellTitle = "Pelt · 青舟";

}  // namespace pelt::app
