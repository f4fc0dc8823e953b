#include "platform/gtk/json_text.hpp"

#include <nlohmann/json.hpp>

namespace pelt::platform::gtk {

std::string json_string(std::string_view text) {
  // Bytes that are not UTF-8 become U+FFFD rather than an exception.
  return nlohmann::json(std::string{text}).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

}  // namespace pelt::platform::gtk
