/*
 * Splits a shortcut text at each plus sign and turns every token into one key code, keeping text
 * order and repeats, which ShortcutWatch sorts out later.
 */
#include "hotkeys/shortcut_text.hpp"

#include <charconv>
#include <string>

namespace pelt::hotkeys {
namespace {

constexpr std::uint8_t kF1Code = 112;

std::optional<std::uint8_t> code_of_token(std::string_view token) {
  if (token.size() == 1) {
    const char c = token.front();
    // Letter codes equal the ASCII capitals, so "g" and "G" both give 71.
    if (c >= 'a' && c <= 'z')
      return static_cast<std::uint8_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      return static_cast<std::uint8_t>(c);
    return std::nullopt;
  }
  if (token == "Shift")
    return kShiftCode;
  if (token == "Ctrl")
    return kCtrlCode;
  if (token == "Alt")
    return kAltCode;
  if (token == "Win" || token == "Super")
    return kLeftWinCode;
  // A lone "F" was already taken as the letter. "F5" gives 112 + 5 - 1 = 116, as does "F05"; "F0"
  // and "F25" fall through to no code.
  if (token.size() >= 2 && token.front() == 'F') {
    const std::string_view digits = token.substr(1);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars takes no sign or space; `end` refuses anything after the digits.
    if (error == std::errc{} && end == digits.data() + digits.size() && number >= 1 && number <= 24)
      return static_cast<std::uint8_t>(kF1Code + number - 1);
  }
  return std::nullopt;
}

}  // namespace

Result<KeyCodeList> parse_shortcut(std::string_view text) {
  KeyCodeList codes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // After "Ctrl+", start equals the text's length, which substr accepts; the empty token then
    // fails the text, as an empty text does.
    const std::string_view token =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    const auto code = code_of_token(token);
    if (!code)
      return fail("unknown key name `" + std::string{token} + "`");
    codes.push_back(*code);
    if (plus == std::string_view::npos)
      return codes;
    start = plus + 1;
  }
}

KeyCodeList keys_of(const settings::Config& config) {
  if (!config.keys.empty())
    return config.keys;
  // The parse error is dropped here; the resulting empty list is refused by ShortcutWatch::change
  // as an invalid combination.
  return parse_shortcut(config.shortcut).value_or(KeyCodeList{});
}

}  // namespace pelt::hotkeys
