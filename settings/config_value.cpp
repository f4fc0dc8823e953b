#include "settings/config_value.hpp"

#include "settings/config_reader.hpp"

namespace pelt::settings {

// The value is read as the text it stands for, by the file's own reader:
// the rules are written once.
Result<Config> config_from_json(const nlohmann::json& value) {
  auto record = read_config(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!record)
    return fail(std::move(record.error().message));
  return *std::move(record);
}

}  // namespace pelt::settings
