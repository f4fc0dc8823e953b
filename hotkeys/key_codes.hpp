#pragma once

// The key codes the settings store: Windows virtual-key codes, as the shell
// page records them from the browser engine's `keyCode`. Here they meet the
// key symbols of the running desktop.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/keyboard.hpp"

namespace pelt::hotkeys {

using KeyCodeList = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kShiftCode = 16;
inline constexpr std::uint8_t kCtrlCode = 17;
inline constexpr std::uint8_t kAltCode = 18;
inline constexpr std::uint8_t kLeftWinCode = 91;
inline constexpr std::uint8_t kRightWinCode = 92;

// Shift, Ctrl, Alt and the two Windows keys.
bool is_modifier_code(std::uint8_t code);

// No key, the mouse buttons, Ctrl+Break and unassigned codes: 0 to 7, 255.
bool is_invalid_code(std::uint8_t code);

// The key symbols that make the browser engine report `code`, so every key
// the user can record is found again on the keyboard. Empty for codes that no
// key of a Linux desktop produces. The modifiers' entries name one side only
// where the code does (91 is the left Super key).
std::span<const platform::KeySym> symbols_for(std::uint8_t code);

// The keys of the running keyboard that produce `code`.
std::vector<platform::KeyCode> keys_for_code(platform::KeyboardConnection& keyboard,
                                             std::uint8_t code);

}  // namespace pelt::hotkeys
