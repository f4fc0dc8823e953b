#pragma once

#include <string_view>

namespace pelt::shell {

// The only names under which windows and web views are found. Nothing keeps
// a window or view in a variable: every user looks it up at each use.
inline constexpr std::string_view kMainWindow = "main";  // the shell window
inline constexpr std::string_view kShellView = "shell";  // the shell page, inside `main`
inline constexpr std::string_view kSiteView = "site";    // the website, inside `main`
// Dialogs: the overlay window and its one view share the label.
inline constexpr std::string_view kOverlayWindow = "overlay";
inline constexpr std::string_view kOverlayView = "overlay";

// Height of the shell page's title bar, in logical pixels.
inline constexpr double kBarHeight = 40;

// The shell window's title while no website has given it one.
inline constexpr std::string_view kShellTitle = "Pelt · 青舟";

}  // namespace pelt::shell
