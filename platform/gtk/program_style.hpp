#pragma once

#include <string>
#include <string_view>

namespace pelt::platform::gtk {

// The palette's colours as definitions for the toolkit's style sheets: each
// colour by its name with dashes made underscores, `@pelt_light_bar`,
// `@pelt_dark_on_accent`, …
std::string palette_colour_definitions();

// Adds `rules`, a style sheet of the program's own that may name the
// palette's colours, to every window on the screen, above the desktop's
// theme.
void add_program_style(std::string_view rules);

}  // namespace pelt::platform::gtk
