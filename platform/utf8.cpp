/*
 * Measures one UTF-8 sequence from its lead byte, which fixes the length and the range allowed for
 * the second byte. Any later bytes need only be continuation bytes, 0x80 to 0xBF.
 */
#include "platform/utf8.hpp"

#include <cstdint>

namespace pelt::platform {
namespace {

struct LeadRule {
  std::size_t length;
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
  // Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 cannot start a sequence.
  return {0, 0, 0};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty())
    return 0;
  const LeadRule rule = lead_rule(static_cast<std::uint8_t>(bytes[0]));
  if (rule.length <= 1)
    return rule.length;
  // Must precede the reads below, which index up to rule.length - 1.
  if (bytes.size() < rule.length)
    return 0;
  const auto second = static_cast<std::uint8_t>(bytes[1]);
  // E0 80 80 (overlong) fails here because 0x80 is below 0xA0.
  if (second < rule.second_low || second > rule.second_high)
    return 0;
  for (std::size_t i = 2; i < rule.length; ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if (next < 0x80 || next > 0xBF)
      return 0;
  }
  return rule.length;
}

}  // namespace pelt::platform
