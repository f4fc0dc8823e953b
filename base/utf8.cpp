#include "base/utf8.hpp"

#include <cstdint>

namespace pelt::base {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadRule {
  std::size_t length;       // 0 for a byte that starts no sequence
  std::uint8_t second_low;  // the second byte's range narrows for some leads
  std::uint8_t second_high;
};

// The table of well-formed sequences (Unicode, table 3-7).
LeadRule lead_rule(std::uint8_t lead) {
  if (lead < 0x80)
    return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF)
    return {2, 0x80, 0xBF};
  if (lead == 0xE0)
    return {3, 0xA0, 0xBF};
  if (lead == 0xED)
    return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF)
    return {3, 0x80, 0xBF};
  if (lead == 0xF0)
    return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3)
    return {4, 0x80, 0xBF};
  if (lead == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes of a sequence are well formed so far, reading at most its
// length: the whole length for a good sequence, less for a malformed one
// (the maximal subpart the decoder replaces as one, at least 1).
std::size_t well_formed_prefix(std::string_view bytes, const LeadRule& rule) {
  std::size_t read = 1;
  for (; read < rule.length && read < bytes.size(); ++read) {
    const auto next = static_cast<std::uint8_t>(bytes[read]);
    const std::uint8_t low = read == 1 ? rule.second_low : 0x80;
    const std::uint8_t high = read == 1 ? rule.second_high : 0xBF;
    if (next < low || next > high)
      break;
  }
  return read;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty())
    return 0;
  const LeadRule rule = lead_rule(static_cast<std::uint8_t>(bytes[0]));
  if (rule.length <= 1)
    return rule.length;
  return well_formed_prefix(bytes, rule) == rule.length ? rule.length : 0;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0)
      return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      const LeadRule rule = lead_rule(static_cast<std::uint8_t>(bytes[0]));
      out += kReplacement;
      bytes.remove_prefix(rule.length == 0 ? 1 : well_formed_prefix(bytes, rule));
    } else {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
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

}  // namespace pelt::base
