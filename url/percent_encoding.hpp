#pragma once

#include <string>
#include <string_view>

namespace pelt::url {

// The percent-encode sets of the URL Standard, each a superset of the one
// before it (query and special-query branch off fragment's parent).
enum class EncodeSet {
  kC0Control,     // C0 controls and everything above '~'
  kFragment,      // + space " < > `
  kQuery,         // C0 control + space " # < >
  kSpecialQuery,  // query + '
  kPath,          // query + ? ^ ` { }
  kUserinfo,      // path + / : ; = @ [ \ ] ^ |
};

bool in_encode_set(EncodeSet set, unsigned char byte);

// Appends `bytes` (UTF-8) to `out`, writing each byte in `set` as "%XX".
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Replaces every "%XX" with its byte; a '%' not followed by two hex digits
// stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace pelt::url
