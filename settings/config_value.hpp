#pragma once

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "settings/config.hpp"

namespace pelt::settings {

// Reads a settings record from a JSON value a program page sent (the `save`
// command's `config` argument), by the settings file's rules: an object
// with the string members `url` and `shortcut` and an optional `keys` array
// of key codes 0 to 255, other members ignored; or an array of two or three
// elements read as url, shortcut[, keys]. The messages are the file
// reader's, without a position (the page sent a value, not a text).
Result<Config> config_from_json(const nlohmann::json& value);

}  // namespace pelt::settings
