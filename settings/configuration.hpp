#pragma once

#include <string>

#include "base/result.hpp"
#include "settings/settings_read.hpp"

namespace pelt::settings {

// The `configuration` command's answer for one read of the settings file:
// the record (the default one when there is no file) in compact JSON, or
// the load error's text unchanged.
Result<std::string> configuration(const SettingsRead& read);

}  // namespace pelt::settings
