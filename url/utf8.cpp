/*
 * Checks, repairs and produces UTF-8. Validation and repair both walk the input from the front and
 * let one shared helper judge the sequence at each position, so they agree on what counts as
 * valid. Repair validates first and copies good input whole; otherwise it makes a second pass that
 * swaps each bad run for U+FFFD. Encoding a single code point is separate and uses none of this.
 */
#include "url/utf8.hpp"

#include <cstddef>

namespace pelt::url {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `at`, or 0 when the bytes
// there are not one. `invalid_length` receives how many bytes the decoder
// consumes before it reports an error (the maximal subpart, at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& invalid_length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  invalid_length = 1;
  if (lead < 0x80) {
    return 1;
  }
  std::size_t needed = 0;
  // Bounds for the second byte only; the narrowed cases below reject overlong forms, surrogates
  // and values above U+10FFFF.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) {
      lower = 0xA0;
    } else if (lead == 0xED) {
      upper = 0x9F;  // excludes surrogates
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) {
      lower = 0x90;
    } else if (lead == 0xF4) {
      upper = 0x8F;
    }
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (at + k >= bytes.size()) {
      // The offending byte is not counted, so it gets decoded afresh: E2 82 41 gives k = 2, one
      // U+FFFD, then "A".
      invalid_length = k;
      return 0;
    }
    const unsigned char next = byte(at + k);
    if (next < lower || next > upper) {
      invalid_length = k;
      return 0;
    }
    // Later continuation bytes take the full 80..BF range again.
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // ASCII shortcut that skips the helper call.
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) {
      out += kReplacement;
      // At least 1, so the loop always advances.
      at += invalid;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace pelt::url
