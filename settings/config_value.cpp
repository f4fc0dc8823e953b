#include "settings/config_value.hpp"

#include <string>

#include "base/json_value.hpp"

namespace pelt::settings {
namespace {

std::unexpected<std::string> invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fail("invalid type: " + base::describe_json_value(value) + ", expected " +
              std::string{expected});
}

Result<std::string> text_value(const nlohmann::json& value) {
  if (!value.is_string())
    return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<std::uint8_t> key_code(const nlohmann::json& value) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 255)
    return static_cast<std::uint8_t>(value.get<std::uint64_t>());
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    if (value.get<std::int64_t>() == 0)
      return std::uint8_t{0};  // "-0"
  }
  if (value.is_number_integer())
    return fail("invalid value: integer `" + value.dump() + "`, expected u8");
  return invalid_type(value, "u8");
}

Result<std::vector<std::uint8_t>> key_codes(const nlohmann::json& value) {
  if (!value.is_array())
    return invalid_type(value, "a sequence");
  std::vector<std::uint8_t> codes;
  for (const auto& element : value) {
    auto code = key_code(element);
    if (!code)
      return std::unexpected(code.error());
    codes.push_back(*code);
  }
  return codes;
}

Result<Config> from_object(const nlohmann::json& object) {
  const auto url = object.find("url");
  const auto shortcut = object.find("shortcut");
  const auto keys = object.find("keys");
  Config record;
  // Members in the order the file reader meets them in the pages' records.
  if (url != object.end()) {
    auto text = text_value(*url);
    if (!text)
      return std::unexpected(text.error());
    record.url = std::move(*text);
  }
  if (shortcut != object.end()) {
    auto text = text_value(*shortcut);
    if (!text)
      return std::unexpected(text.error());
    record.shortcut = std::move(*text);
  }
  if (keys != object.end()) {
    auto codes = key_codes(*keys);
    if (!codes)
      return std::unexpected(codes.error());
    record.keys = std::move(*codes);
  }
  if (url == object.end())
    return fail("missing field `url`");
  if (shortcut == object.end())
    return fail("missing field `shortcut`");
  return record;
}

Result<Config> from_array(const nlohmann::json& array) {
  if (array.size() < 2 || array.size() > 3) {
    return fail("invalid length " + std::to_string(array.size()) +
                ", expected struct Config with 2 or 3 elements");
  }
  Config record;
  auto url = text_value(array[0]);
  if (!url)
    return std::unexpected(url.error());
  auto shortcut = text_value(array[1]);
  if (!shortcut)
    return std::unexpected(shortcut.error());
  record.url = std::move(*url);
  record.shortcut = std::move(*shortcut);
  if (array.size() == 3) {
    auto codes = key_codes(array[2]);
    if (!codes)
      return std::unexpected(codes.error());
    record.keys = std::move(*codes);
  }
  return record;
}

}  // namespace

Result<Config> config_from_json(const nlohmann::json& value) {
  if (value.is_object())
    return from_object(value);
  if (value.is_array())
    return from_array(value);
  return invalid_type(value, "struct Config");
}

}  // namespace pelt::settings
