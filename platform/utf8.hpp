#pragma once

#include <cstddef>
#include <string_view>

namespace pelt::platform {

// Length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4),
// or 0 when the bytes there are not one: overlong forms, encoded surrogates,
// code points above U+10FFFF and cut-off sequences all count as malformed.
std::size_t utf8_sequence_length(std::string_view bytes);

}  // namespace pelt::platform
