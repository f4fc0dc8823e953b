/*
 * Derives the sleep settings from the configuration, then lets two environment variables each
 * replace one time if they hold a usable number.
 */
#include "app/sleep_settings.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace pelt::app {
namespace {

// A whole number of seconds from 1 to a day; anything else is no override.
std::optional<std::chrono::seconds> test_seconds(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr)
    return std::nullopt;
  const std::string_view value{text};
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // from_chars stops at the first character that is no digit, so the end test refuses "30s"; a
  // sign or leading space fails at once. 86400 is the largest value taken.
  if (error != std::errc{} || end != value.data() + value.size() || seconds == 0 ||
      seconds > 24 * 60 * 60)
    return std::nullopt;
  return std::chrono::seconds{seconds};
}

}  // namespace

site::SleepSettings sleep_settings_of(const settings::Config& config) {
  site::SleepSettings settings = site::sleep_settings(config);
  // A zero time stays zero, so the override replaces a chosen time but gives none to settings
  // without one.
  if (const auto seconds = test_seconds("PELT_TEST_SLEEP_SECONDS");
      seconds && settings.after.count() > 0)
    settings.after = *seconds;
  if (const auto seconds = test_seconds("PELT_TEST_MEMORY_CHECK_SECONDS"))
    settings.memory_every = *seconds;
  return settings;
}

}  // namespace pelt::app
