/*
 * Words a JSON value for error messages: scalars show their content, while arrays and objects are
 * named by kind alone, which keeps nested data out of the text.
 */
#include "base/json_value.hpp"

namespace pelt::base {

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return "boolean `" + value.dump() + "`";
    case Type::number_integer:
    case Type::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Type::number_float:
      return "floating point `" + value.dump() + "`";
    case Type::string:
      // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace pelt::base
