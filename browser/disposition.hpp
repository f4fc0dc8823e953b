#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::browser {

// The Content-Disposition value that offers `name` (UTF-8) as an
// attachment, in the RFC 8187 form: "attachment; filename*=UTF-8''" and
// every byte of the name except A-Z, a-z and 0-9 as "%XX". The value is
// plain ASCII whatever the name holds, so no name can break the header.
// A name that is empty or not valid UTF-8 cannot be offered.
Result<std::string> disposition_value(std::string_view name);

}  // namespace pelt::browser
