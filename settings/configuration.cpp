/*
 * Tests the read's record before dereferencing it, so a failed load returns its own error.
 */
#include "settings/configuration.hpp"

#include "settings/config_writer.hpp"

namespace pelt::settings {

Result<std::string> configuration(const SettingsRead& read) {
  if (!read.config)
    return fail(read.config.error());
  return to_compact_json(*read.config);
}

}  // namespace pelt::settings
