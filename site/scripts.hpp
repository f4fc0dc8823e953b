#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/embedded_file.hpp"

namespace pelt::site {

// link_script.js, probe.js and watch.js, as compiled into the program.
std::span<const pelt::EmbeddedFile> embedded_scripts();

// The link script: run at document start in every frame of the site view.
std::string_view link_script();

// The site probe: one script expression whose value is a function that
// reads the page and returns {title, theme, icon, fallback}.
std::string_view probe_script();

// The site view's world script: the metadata watch (watch.js) given the site
// probe, as a function expression that takes the channel's `post`.
const std::string& watch_script();

// The script world the watch runs in.
inline constexpr std::string_view kProbeWorld = "pelt-probe";

}  // namespace pelt::site
