#pragma once

#include <string>
#include <string_view>

#include "settings/config.hpp"

namespace pelt::settings {

// The file form: two-space indentation, one key code per line, no newline
// after the closing brace. Non-ASCII text is written as UTF-8, not escaped.
std::string to_pretty_json(const Config& config);

// The form handed to the pages: the same fields with no whitespace at all.
std::string to_compact_json(const Config& config);

}  // namespace pelt::settings
