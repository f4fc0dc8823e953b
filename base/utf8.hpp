#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelt::base {

// Length of the well-formed UTF-8 sequence at the start of `bytes` (1 to 4),
// or 0 when the bytes there are not one: overlong forms, encoded surrogates,
// code points above U+10FFFF and cut-off sequences all count as malformed.
std::size_t utf8_sequence_length(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8 the way the Encoding Standard's decoder does
// (TextDecoder without `fatal`): every maximal invalid subsequence becomes one
// U+FFFD. The result is valid UTF-8; valid input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of the scalar value `code_point`.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pelt::base
