#pragma once

#include "settings/config.hpp"
#include "site/sleep.hpp"

namespace pelt::app {

// The site's sleep as the user's settings ask for it. For the end-to-end
// tests only, two environment variables shorten its times:
// PELT_TEST_SLEEP_SECONDS replaces the chosen minutes by that many seconds
// (for a site whose settings chose a time at all), and
// PELT_TEST_MEMORY_CHECK_SECONDS is how often the memory ceiling is looked at.
site::SleepSettings sleep_settings_of(const settings::Config& config);

}  // namespace pelt::app
