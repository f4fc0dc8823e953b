#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelt::base {

// The system's description of an errno value with its number, e.g.
// "Permission denied (os error 13)": the text passed up unchanged when a
// file operation fails.
std::string os_error_text(int error_number);

// The errno value at the end of a text that ends with os_error_text's, as
// passed up by a failed file operation; none for any other text.
std::optional<int> os_error_number(std::string_view text);

}  // namespace pelt::base
