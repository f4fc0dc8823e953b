/*
 * Turns IPv4 host text into a 32-bit number and back. ends_in_number looks at the last label to
 * decide whether a host has to be read as IPv4. parse_ipv4 splits the text on dots, reads each
 * part with parse_ipv4_number and packs the parts with the first one in the highest byte.
 */
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "url/ascii.hpp"
#include "url/ip_address.hpp"

namespace pelt::url {
namespace {

// Parses one IPv4 part. Values are capped just above 2^32, which is enough to
// tell every out-of-range part apart from a valid one without overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  int radix = 10;
  // A bare "0x" is left with no digits and yields 0, while a lone "0" stays decimal because the
  // octal form needs two characters.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = 0;
    if (radix == 16 && is_hex_digit(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Clamping at 2^40 keeps the next multiplication by 16 within 64 bits however long the part
    // is.
    if (value > kCap) {
      value = kCap;
    }
  }
  return value;
}

// Empty text yields one empty part, so the result has at least one element and parse_ipv4 may call
// back() on it.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool ends_in_number(std::string_view domain) {
  if (domain.ends_with('.')) {
    domain.remove_suffix(1);
    // A lone "." has one empty label, which is no number.
    if (domain.find('.') == std::string_view::npos && domain.empty()) {
      return false;
    }
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty()) {
    // Digits count even when they are not valid octal: "09" fails parse_ipv4_number but still
    // makes the host end in a number.
    bool digits = true;
    for (const char c : last) {
      digits = digits && is_ascii_digit(c);
    }
    if (digits) {
      return true;
    }
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split_on_dots(text);
  if (parts.back().empty() && parts.size() > 1) {
    parts.pop_back();
  }
  if (parts.size() > 4) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) {
      return std::nullopt;
    }
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) {
      return std::nullopt;
    }
  }
  // The last number fills the bytes the earlier ones leave. With two numbers the limit is 2^24, so
  // "1.256" is accepted and gives 0x01000100, that is 1.0.1.0.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) {
    return std::nullopt;
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) {
      out += '.';
    }
  }
  return out;
}

}  // namespace pelt::url
