#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace pelt::base {

// How a JSON value's type reads in a type error, e.g. "integer `5`",
// "string \"x\"", "sequence": the words the pages show for a value of the
// wrong kind, wherever it was read.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace pelt::base
