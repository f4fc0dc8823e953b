#pragma once

#include <string>
#include <string_view>

#include "base/app_identity.hpp"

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

// The shell window's title while no website has given it one, for the
// default app; a further app's carries its name instead
// (base::program_title), "邮件 · 青舟".
inline constexpr std::string_view kShellTitle = "Pelt · 青舟";
inline std::string shell_title() {
  return base::program_title(base::current_app());
}

}  // namespace pelt::shell
