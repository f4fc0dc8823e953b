#pragma once

#include <string>
#include <string_view>

namespace pelt::base {

// `text` as a JSON string literal with its quotation marks. Only the
// quotation mark, the backslash and control characters are escaped; bytes
// that are not well-formed UTF-8 become U+FFFD so the result always reads
// back as JSON.
std::string json_quote(std::string_view text);

}  // namespace pelt::base
