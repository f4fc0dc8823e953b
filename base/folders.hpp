#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace pelt::base {

// Per-user folders by the XDG base-directory rules; each is read afresh from
// the environment, so a test can point a run at its own folders.
Result<std::filesystem::path> config_home();  // $XDG_CONFIG_HOME or ~/.config
Result<std::filesystem::path> data_home();    // $XDG_DATA_HOME or ~/.local/share
Result<std::filesystem::path> cache_home();   // $XDG_CACHE_HOME or ~/.cache
Result<std::filesystem::path>
runtime_home();                       // $XDG_RUNTIME_DIR, else a private folder in the temp folder
std::filesystem::path temp_folder();  // $TMPDIR or /tmp

// The running program's own file, as the kernel knows it.
Result<std::filesystem::path> executable_path();

// Whether a shell running `name` starts `program`: the first executable
// `name` along $PATH is that very file (a link to it counts).
bool on_path_as(std::string_view name, const std::filesystem::path& program);

}  // namespace pelt::base
