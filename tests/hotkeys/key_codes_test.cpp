#include "hotkeys/key_codes.hpp"

#include <gtest/gtest.h>

#include "tests/fake/fake_keyboard.hpp"

namespace pelt::hotkeys {
namespace {

using platform::KeyCode;

// Codes the browser engine reports, and the keys of Xvfb's US keyboard
// (evdev key codes) that give them.
TEST(KeysForCode, FindsEveryRecordableKeyOnAUsKeyboard) {
  testing::FakeKeyboard keyboard;
  auto connection = keyboard.connect();
  const std::pair<std::uint8_t, std::vector<KeyCode>> cases[] = {
      // letters and digits of the main block
      {65, {38}},
      {71, {42}},
      {90, {52}},
      {48, {19, 188}},  // 0, and the extra ")" key some keyboards have
      {49, {10}},
      {57, {18, 187}},
      // function keys
      {112, {67}},
      {123, {96}},
      // keypad: with Num Lock the digit, without it the navigation key
      {96, {90}},
      {101, {84}},
      {105, {81}},
      {106, {63}},
      {107, {86}},
      {109, {82}},
      {110, {91, 129}},
      {111, {106}},
      {45, {118, 90}},  // Insert, and keypad 0 without Num Lock
      {46, {119, 91}},
      {35, {115, 87}},
      {36, {110, 79}},
      {33, {112, 81}},
      {34, {117, 89}},
      {12, {84}},  // keypad 5 without Num Lock
      {13, {36, 104}},
      // arrows
      {37, {113, 83}},
      {38, {111, 80}},
      {39, {114, 85}},
      {40, {116, 88}},
      // editing and locks
      {8, {22}},
      {9, {23}},
      {27, {9}},
      {32, {65}},
      {19, {127}},
      {20, {66}},
      {144, {77}},
      {145, {78}},
      {44, {107, 218}},
      {93, {135}},
      // modifiers: both sides, except that 91 and 92 name one side each
      {16, {50, 62}},
      {17, {37, 105}},
      {18, {64, 108}},
      {91, {133}},
      {92, {134}},
      // punctuation of the US layout
      {186, {47}},
      {187, {21}},
      {188, {59, 94}},
      {189, {20}},
      {190, {60}},
      {191, {61}},
      {192, {49}},
      {219, {34}},
      {220, {51}},
      {221, {35}},
      {222, {48}},
      {226, {94}},
      // browser and media keys
      {166, {166}},
      {167, {167}},
      {168, {181}},
      {170, {225}},
      {172, {180}},
      {173, {121}},
      {174, {122}},
      {175, {123}},
      {176, {171}},
      {177, {173}},
      {178, {174}},
      {250, {172, 208, 215}},
      {95, {150}},
      // input-method keys
      {21, {130}},
      {25, {131}},
      {28, {100}},
      {29, {102}},
  };
  for (const auto& [code, keys] : cases) {
    EXPECT_EQ(keys_for_code(*connection, code), keys) << "code " << int{code};
  }
}

TEST(KeysForCode, CodesWithoutAKeyFindNothing) {
  testing::FakeKeyboard keyboard;
  auto connection = keyboard.connect();
  // F13 to F24 and Select are not on this keyboard; 10 and 58 are no key at
  // all; 0 to 7 and 255 are never keys.
  for (int code : {124, 135, 41, 10, 58, 0, 1, 7, 255, 229}) {
    EXPECT_TRUE(keys_for_code(*connection, static_cast<std::uint8_t>(code)).empty())
        << "code " << code;
  }
}

TEST(KeyCodeRoles, ModifiersAndInvalidCodes) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(is_modifier_code(c),
              code == 16 || code == 17 || code == 18 || code == 91 || code == 92)
        << code;
    EXPECT_EQ(is_invalid_code(c), code <= 7 || code == 255) << code;
  }
}

}  // namespace
}  // namespace pelt::hotkeys
