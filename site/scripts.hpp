#pragma once

#include <span>
#include <string_view>

#include "platform/embedded_file.hpp"

namespace pelt::site {

// link_script.js and probe.js, as compiled into the program.
std::span<const pelt::EmbeddedFile> embedded_scripts();

// The link script: run at document start in every frame of the site view.
std::string_view link_script();

// The site probe: one script expression whose value is the answer object
// {title, theme, icon, fallback}.
std::string_view probe_script();

}  // namespace pelt::site
