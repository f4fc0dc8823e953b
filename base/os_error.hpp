#pragma once

#include <string>

namespace pelt::base {

// The system's description of an errno value with its number, e.g.
// "Permission denied (os error 13)": the text passed up unchanged when a
// file operation fails.
std::string os_error_text(int error_number);

}  // namespace pelt::base
