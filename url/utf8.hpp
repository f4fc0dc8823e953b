#pragma once

#include <string>
#include <string_view>

namespace pelt::url {

// Decodes `bytes` as UTF-8 the way the Encoding Standard's decoder does
// (TextDecoder without `fatal`): every maximal invalid subsequence becomes one
// U+FFFD. The result is valid UTF-8; valid input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// True when `bytes` is valid UTF-8 (no surrogates, no overlongs, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of the scalar value `code_point`.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace pelt::url
