/*
 * Writes bytes as "%XX" where a URL component requires it, and turns such escapes back into bytes.
 * The '%' itself is in no set, so encoding text that already holds escapes leaves them alone.
 */
#include "url/percent_encoding.hpp"

#include "url/ascii.hpp"

namespace pelt::url {

bool in_encode_set(EncodeSet set, unsigned char byte) {
  // Covers controls, DEL and non-ASCII bytes for all sets, so the switch deals with printable
  // ASCII alone.
  if (byte < 0x20 || byte > 0x7E) {
    return true;
  }
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case EncodeSet::kQuery:
      return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
    case EncodeSet::kSpecialQuery:
      return in_encode_set(EncodeSet::kQuery, byte) || byte == '\'';
    case EncodeSet::kPath:
      return in_encode_set(EncodeSet::kQuery, byte) || byte == '?' || byte == '^' || byte == '`' ||
             byte == '{' || byte == '}';
    case EncodeSet::kUserinfo:
      return in_encode_set(EncodeSet::kPath, byte) || byte == '/' || byte == ':' || byte == ';' ||
             byte == '=' || byte == '@' || (byte >= '[' && byte <= '^') || byte == '|';
  }
  return true;
}

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(set, byte)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded output is not scanned again: "%2541" becomes "%41", not "A". The bound keeps both
    // digits inside the text, so a final "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
        is_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace pelt::url
