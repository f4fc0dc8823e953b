#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace pelt::settings {

// The `configuration` command: the stored record (or the default one when
// there is no file) in compact JSON, or the load error's text unchanged.
// Reads the file at every call and keeps nothing.
Result<std::string> configuration();
Result<std::string> configuration(const std::filesystem::path& folder);

}  // namespace pelt::settings
