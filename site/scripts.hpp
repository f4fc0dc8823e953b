#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/embedded_file.hpp"

namespace pelt::site {

// link_script.js, probe.js, watch.js, badge.js and badge_relay.js, as
// compiled into the program.
std::span<const pelt::EmbeddedFile> embedded_scripts();

// The link script: run at document start in every frame of the site view.
std::string_view link_script();

// The site probe: one script expression whose value is a function that
// reads the page and returns {title, theme, icon, fallback}.
std::string_view probe_script();

// The app badge (badge.js): run at document start in the site view's top
// frame, in the page's world.
std::string_view badge_script();

// The site view's world script: the metadata watch (watch.js) given the site
// probe, and the badge relay (badge_relay.js), as a function expression that
// takes the channel's `post` and `badge`.
const std::string& watch_script();

// The script world the watch runs in.
inline constexpr std::string_view kProbeWorld = "pelt-probe";

}  // namespace pelt::site
