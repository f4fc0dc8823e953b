#include "settings/configuration.hpp"

#include "settings/config_writer.hpp"
#include "settings/settings_file.hpp"

namespace pelt::settings {
namespace {

Result<std::string> compact(const Result<Config>& loaded) {
  if (!loaded)
    return fail(loaded.error());
  return to_compact_json(*loaded);
}

}  // namespace

Result<std::string> configuration() {
  return compact(load_config());
}

Result<std::string> configuration(const std::filesystem::path& folder) {
  return compact(load_config(folder));
}

}  // namespace pelt::settings
