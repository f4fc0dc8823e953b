#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/key_codes.hpp"

namespace pelt::hotkeys {

// The name of another app (not `self`) whose settings file holds the same
// combination as `keys` (order and repetitions aside): two apps never
// hold one combination. None when no other app does, or `keys` is empty.
std::optional<std::string> app_holding(const std::filesystem::path& config_home,
                                       std::string_view self, const KeyCodeList& keys);

// What the settings form shows for such a combination, where it shows one
// that another program holds.
std::string taken_by_app_text(std::string_view name);

// A combination for a new app that no app holds yet: Ctrl+Alt and a digit
// from 1 to 9, as text and key codes; none when all nine are held.
struct FreeShortcut {
  std::string text;
  KeyCodeList keys;
};
std::optional<FreeShortcut> free_shortcut(const std::filesystem::path& config_home);

}  // namespace pelt::hotkeys
