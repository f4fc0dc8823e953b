/*
 * Builds a JSON string literal in one pass: ASCII is escaped or copied byte by byte, while
 * anything from 0x80 up is measured by utf8_sequence_length and then copied as a whole sequence or
 * replaced.
 */
#include "base/json_text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace pelt::base {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(text.substr(i));
      if (length == 0) {
        out += kReplacementCharacter;
        // Only one byte is skipped, so the rest of a malformed run is judged afresh: a cut-off E2
        // 82 gives two replacement characters, where to_valid_utf8 gives one.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

}  // namespace pelt::base
