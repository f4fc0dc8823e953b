#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "base/temp_name.hpp"
#include "settings/config.hpp"

namespace pelt::settings {

// The settings file's name, in settings_folder().
inline constexpr std::string_view kSettingsFileName = "settings.json";

// `settings.json` lives here: the per-user configuration folder (XDG rules)
// joined with this run's app identifier.
Result<std::filesystem::path> settings_folder();

// The per-user data folder (XDG rules) joined with this run's app
// identifier: the engine's browsing data and what the program learns per
// site (zoom levels, permission answers).
Result<std::filesystem::path> data_folder();

// `settings.json` in `folder`.
std::filesystem::path settings_path(const std::filesystem::path& folder);

// Reads `settings.json` afresh. A missing file gives the default record and
// creates nothing; another failure to read gives the system's error text; a
// file that is not a record gives the reader's text with line and column.
Result<Config> load_config();
Result<Config> load_config(const std::filesystem::path& folder);

// Replaces `settings.json` with the pretty form of `config`, atomically: the
// record goes to a new temporary file in the same folder, is flushed to disk
// and renamed over the old file, so a reader (or a crash) sees the old or the
// new record, never a part of one. On failure the old file is untouched and
// the temporary file removed.
Status store_config(const Config& config);
Status store_config(const std::filesystem::path& folder, const Config& config);
Status store_config(const std::filesystem::path& folder, const Config& config,
                    base::NameRandom& random);

}  // namespace pelt::settings
