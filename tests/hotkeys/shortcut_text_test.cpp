/*
 * A written shortcut becomes a list of key codes in the order of its names, and a settings record
 * falls back from its stored codes to its text.
 */
#include "hotkeys/shortcut_text.hpp"

#include <gtest/gtest.h>

namespace pelt::hotkeys {
namespace {

TEST(ParseShortcut, ReadsEveryKindOfName) {
  const std::pair<std::string_view, KeyCodeList> cases[] = {
      {"Ctrl+Alt+G", {17, 18, 71}},
      {"Shift+F5", {16, 116}},
      {"Win+a", {91, 65}},
      {"Super+z", {91, 90}},
      {"Alt+F12", {18, 123}},
      {"F1", {112}},
      {"F24", {135}},
      {"F09", {120}},  // leading zeros are fine
      {"F", {70}},     // the letter F
      {"0+9", {48, 57}},
      {"G+G", {71, 71}},  // repetitions are the service's to drop
      {"Ctrl+Shift+Alt+Win+Q", {17, 16, 18, 91, 81}},
  };
  for (const auto& [text, codes] : cases) {
    auto parsed = parse_shortcut(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, codes) << text;
  }
}

TEST(ParseShortcut, AnyOtherTokenFailsTheWholeText) {
  // Names must match in case, and only a single letter may be written small: "Win+a" gives 65, yet
  // "Alt+f5" fails. One bad token leaves no partial list.
  for (std::string_view text :
       {"",        "+",         "Ctrl+",       "+G",        "Ctrl++G", "ctrl+alt+g",
        "CTRL+G",  "Control+G", "Ctrl+Space",  "Ctrl+Plus", "Esc",     "Ctrl+;",
        "F0",      "F25",       "F1x",         "F-1",       "F+",      "F 1",
        "Ctrl+ G", "é",         "NumpadEnter", "Meta+G",    "Alt+f5"}) {
    EXPECT_FALSE(parse_shortcut(text)) << '"' << text << '"';
  }
}

TEST(KeysOf, TakesTheRecordsCodesElseItsTextElseNothing) {
  // The codes win even where they disagree with the text: 91 and 72 are Win+H.
  EXPECT_EQ(keys_of({"", "Ctrl+Alt+G", {91, 72}}), (KeyCodeList{91, 72}));
  EXPECT_EQ(keys_of({"", "Alt+F12", {}}), (KeyCodeList{18, 123}));
  // Text that cannot be parsed gives an empty list here, not an error.
  EXPECT_EQ(keys_of({"", "ctrl+alt+g", {}}), KeyCodeList{});
  EXPECT_EQ(keys_of(settings::default_config()), (KeyCodeList{17, 18, 71}));
}

}  // namespace
}  // namespace pelt::hotkeys
