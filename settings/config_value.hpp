#pragma once

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "settings/config.hpp"

namespace pelt::settings {

// Reads a settings record from a JSON value a program page sent (the `save`
// command's `config` argument) by the settings file's rules, with the file
// reader itself (settings/config_reader.hpp): its members are met in the
// order of their names. The messages are the file reader's, without a
// position (the page sent a value, not a text).
Result<Config> config_from_json(const nlohmann::json& value);

}  // namespace pelt::settings
