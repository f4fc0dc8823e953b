/*
 * Locates the per-user folders and loads or stores the settings record in them. The overloads
 * without a folder resolve it first and pass on its error, then hand over to the ones that take
 * it. Loading goes through the JSON reader and storing through the pretty writer, so the file's
 * format is decided elsewhere.
 */
#include "settings/settings_file.hpp"

#include "base/atomic_file.hpp"
#include "base/folders.hpp"
#include "settings/config_reader.hpp"
#include "settings/config_writer.hpp"
#include "settings/identity.hpp"

namespace pelt::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = kSettingsFileName;

}  // namespace

Result<fs::path> settings_folder() {
  auto home = base::config_home();
  if (!home)
    return home;
  return *home / base::current_app().id;
}

Result<fs::path> data_folder() {
  auto home = base::data_home();
  if (!home)
    return home;
  return *home / base::current_app().id;
}

fs::path settings_path(const fs::path& folder) {
  return folder / kFileName;
}

Result<Config> load_config() {
  auto folder = settings_folder();
  if (!folder)
    return fail(folder.error());
  return load_config(*folder);
}

Result<Config> load_config(const fs::path& folder) {
  auto bytes = base::read_small_file(settings_path(folder));
  if (!bytes)
    return fail(bytes.error());
  // The result has two layers: the outer one fails when reading failed, while an empty inner one
  // means there is no file, which is not an error.
  if (!*bytes)
    return default_config();
  return parse_config(**bytes);
}

Status store_config(const Config& config) {
  auto folder = settings_folder();
  if (!folder)
    return fail(folder.error());
  return store_config(*folder, config);
}

Status store_config(const fs::path& folder, const Config& config) {
  base::SystemNameRandom random;
  return store_config(folder, config, random);
}

// The other two overloads end here; the caller's random source is used only during the call.
Status store_config(const fs::path& folder, const Config& config, base::NameRandom& random) {
  return base::replace_file(folder, kFileName, to_pretty_json(config), random);
}

}  // namespace pelt::settings
