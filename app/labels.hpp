#pragma once

#include <string_view>

namespace pelt::app {

// The only names under which windows and web views are found. Nothing keeps
// a window or view in a variable: every user looks it up at each use.
inline constexpr std::string_view kMainWindow = "main";  // the shell window
inline constexpr std::string_view kShellView = "shell";  // the shell page, inside `main`
inline constexpr std::string_view kSiteView = "site";    // the website, inside `main`
inline constexpr std::string_view kOverlayWindow =
    "overlay";  // dialogs; its one view has the same label
inline constexpr std::string_view kOverlayView = "overlay";

// Height of the shell page's title bar, in logical pixels.
inline constexpr double kBarHeight = 40;

}  // namespace pelt::app
