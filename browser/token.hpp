#pragma once

#include <string>

#include "base/result.hpp"

namespace pelt::browser {

// A random version-4 UUID from the system's cryptographic source, in lower
// case with hyphens (36 characters): the secret part of a hand-off address.
Result<std::string> new_token();

}  // namespace pelt::browser
