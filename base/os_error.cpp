#include "base/os_error.hpp"

#include <cstring>

namespace pelt::base {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r, which may answer with a static text instead of the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace pelt::base
