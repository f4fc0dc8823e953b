#pragma once

#include <string_view>

#include "base/result.hpp"
#include "hotkeys/key_codes.hpp"
#include "settings/config.hpp"

namespace pelt::hotkeys {

// Reads a shortcut text such as "Ctrl+Alt+G" as key codes. Names are
// case-sensitive: one letter or digit, "Shift", "Ctrl", "Alt", "Win" or
// "Super", or "F1" to "F24". Any other token fails the whole text; the error
// names the first such token.
Result<KeyCodeList> parse_shortcut(std::string_view text);

// The combination a settings record asks for: its key codes, else those of
// its shortcut text, else none.
KeyCodeList keys_of(const settings::Config& config);

}  // namespace pelt::hotkeys
