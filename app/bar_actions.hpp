#pragma once

#include <cstdint>
#include <string_view>

#include "app/bridge.hpp"
#include "app/state.hpp"

namespace pelt::app {

// The bar's own controls, on a worker: "home" loads the saved address in
// the site view; "allow_popups" allows popups for the site of notice `id`
// (remembered as the permission dialog's 允许) and opens the window it
// blocked; "keep_site_links" switches the setting on and saves it as the
// settings dialog does. A notice no longer on show does nothing. The
// keyboard goes back to the site view.
CommandResult bar_action(AppState& state, std::string_view action, std::uint64_t id);

}  // namespace pelt::app
