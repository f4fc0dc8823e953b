#include "hotkeys/key_codes.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace pelt::hotkeys {
namespace {

using platform::KeySym;

struct CodeSymbols {
  std::uint8_t code;
  std::initializer_list<KeySym> symbols;
};

// Key symbols (X11 / xkbcommon numbering) for each code, in the browser
// engine's own mapping from symbols to codes, read backwards. Shifted
// symbols are listed because a layout may put them on a key's first level
// (the engine reports a key whose first symbol is "(" as 57).
constexpr KeySym kF1 = 0xffbe;
constexpr KeySym kKeypad0 = 0xffb0;

const CodeSymbols kNamedKeys[] = {
    {8, {0xff08}},                    // BackSpace
    {9, {0xff09, 0xfe20}},            // Tab, ISO_Left_Tab
    {12, {0xff0b, 0xff9d}},           // Clear, KP_Begin (keypad 5 without Num Lock)
    {13, {0xff0d, 0xff8d, 0xfe34}},   // Return, KP_Enter, ISO_Enter
    {16, {0xffe1, 0xffe2}},           // Shift_L, Shift_R
    {17, {0xffe3, 0xffe4}},           // Control_L, Control_R
    {18, {0xffe9, 0xffea}},           // Alt_L, Alt_R
    {19, {0xff13}},                   // Pause
    {20, {0xffe5}},                   // Caps_Lock
    {21, {0xff2d, 0xff2e, 0xff31}},   // Kana_Lock, Kana_Shift, Hangul
    {25, {0xff34, 0xff21}},           // Hangul_Hanja, Kanji
    {27, {0xff1b}},                   // Escape
    {28, {0xff23}},                   // Henkan_Mode (convert)
    {29, {0xff22}},                   // Muhenkan (non-convert)
    {32, {0x0020, 0xff80}},           // space, KP_Space
    {33, {0xff55, 0xff9a}},           // Prior, KP_Prior
    {34, {0xff56, 0xff9b}},           // Next, KP_Next
    {35, {0xff57, 0xff9c}},           // End, KP_End
    {36, {0xff50, 0xff95}},           // Home, KP_Home
    {37, {0xff51, 0xff96}},           // Left, KP_Left
    {38, {0xff52, 0xff97}},           // Up, KP_Up
    {39, {0xff53, 0xff98}},           // Right, KP_Right
    {40, {0xff54, 0xff99}},           // Down, KP_Down
    {41, {0xff60}},                   // Select
    {43, {0xff62}},                   // Execute
    {44, {0xff61}},                   // Print (Print Screen)
    {45, {0xff63, 0xff9e}},           // Insert, KP_Insert
    {46, {0xffff, 0xff9f}},           // Delete, KP_Delete
    {47, {0xff6a}},                   // Help
    {48, {0x30, 0x29}},               // 0 )
    {49, {0x31, 0x21}},               // 1 !
    {50, {0x32, 0x40}},               // 2 @
    {51, {0x33, 0x23}},               // 3 #
    {52, {0x34, 0x24}},               // 4 $
    {53, {0x35, 0x25}},               // 5 %
    {54, {0x36, 0x5e}},               // 6 ^
    {55, {0x37, 0x26}},               // 7 &
    {56, {0x38, 0x2a}},               // 8 *
    {57, {0x39, 0x28}},               // 9 (
    {91, {0xffeb}},                   // Super_L
    {92, {0xffec}},                   // Super_R
    {93, {0xff67}},                   // Menu
    {95, {0x1008ff2f}},               // XF86Sleep
    {106, {0xffaa}},                  // KP_Multiply
    {107, {0xffab}},                  // KP_Add
    {108, {0xffac}},                  // KP_Separator
    {109, {0xffad}},                  // KP_Subtract
    {110, {0xffae}},                  // KP_Decimal
    {111, {0xffaf}},                  // KP_Divide
    {144, {0xff7f}},                  // Num_Lock
    {145, {0xff14}},                  // Scroll_Lock
    {160, {0xffe1}},                  // left Shift alone
    {161, {0xffe2}},                  // right Shift
    {162, {0xffe3}},                  // left Ctrl
    {163, {0xffe4}},                  // right Ctrl
    {164, {0xffe9}},                  // left Alt
    {165, {0xffea}},                  // right Alt
    {166, {0x1008ff26}},              // XF86Back
    {167, {0x1008ff27}},              // XF86Forward
    {168, {0x1008ff29, 0x1008ff73}},  // XF86Refresh, XF86Reload
    {169, {0x1008ff28}},              // XF86Stop
    {170, {0x1008ff1b}},              // XF86Search
    {171, {0x1008ff30}},              // XF86Favorites
    {172, {0x1008ff18}},              // XF86HomePage
    {173, {0x1008ff12}},              // XF86AudioMute
    {174, {0x1008ff11}},              // XF86AudioLowerVolume
    {175, {0x1008ff13}},              // XF86AudioRaiseVolume
    {176, {0x1008ff17}},              // XF86AudioNext
    {177, {0x1008ff16}},              // XF86AudioPrev
    {178, {0x1008ff15}},              // XF86AudioStop
    {179, {0x1008ff14, 0x1008ff31}},  // XF86AudioPlay, XF86AudioPause
    {180, {0x1008ff19}},              // XF86Mail
    {181, {0x1008ff32}},              // XF86AudioMedia
    {182, {0x1008ff33, 0x1008ff4a}},  // XF86MyComputer, XF86LaunchA
    {183, {0x1008ff1d, 0x1008ff4b}},  // XF86Calculator, XF86LaunchB
    {186, {0x3b, 0x3a}},              // ; :
    {187, {0x3d, 0x2b}},              // = +
    {188, {0x2c, 0x3c}},              // , <
    {189, {0x2d, 0x5f}},              // - _
    {190, {0x2e, 0x3e}},              // . >
    {191, {0x2f, 0x3f}},              // / ?
    {192, {0x60, 0x7e}},              // ` ~
    {219, {0x5b, 0x7b}},              // [ {
    {220, {0x5c, 0x7c}},              // \ |
    {221, {0x5d, 0x7d}},              // ] }
    {222, {0x27, 0x22}},              // ' "
    {226, {0x3c, 0x3e}},              // < > of the 102nd key
    {227, {0x1008ff3e}},              // XF86AudioRewind
    {228, {0x1008ff97}},              // XF86AudioForward
    {250, {0x1008ff14}},              // XF86AudioPlay
};

using Table = std::array<std::vector<KeySym>, 256>;

Table build_table() {
  Table table;
  for (const auto& [code, symbols] : kNamedKeys) table[code].assign(symbols);
  for (std::uint8_t letter = 0; letter < 26; ++letter) {
    table[65 + letter] = {static_cast<KeySym>('a' + letter), static_cast<KeySym>('A' + letter)};
  }
  for (std::uint8_t digit = 0; digit < 10; ++digit) table[96 + digit] = {kKeypad0 + digit};
  for (std::uint8_t number = 0; number < 24; ++number) table[112 + number] = {kF1 + number};
  return table;
}

const Table& table() {
  static const Table built = build_table();
  return built;
}

}  // namespace

bool is_modifier_code(std::uint8_t code) {
  return code == kShiftCode || code == kCtrlCode || code == kAltCode || code == kLeftWinCode ||
         code == kRightWinCode;
}

bool is_invalid_code(std::uint8_t code) {
  return code <= 7 || code == 255;
}

std::span<const platform::KeySym> symbols_for(std::uint8_t code) {
  return table()[code];
}

std::vector<platform::KeyCode> keys_for_code(platform::KeyboardConnection& keyboard,
                                             std::uint8_t code) {
  std::vector<platform::KeyCode> keys;
  for (platform::KeySym symbol : symbols_for(code)) {
    for (platform::KeyCode key : keyboard.keys_for(symbol)) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
    }
  }
  return keys;
}

}  // namespace pelt::hotkeys
