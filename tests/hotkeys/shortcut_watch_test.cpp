/*
 * The watch is driven by hand: a test asks for a combination with change(), sets the key state or
 * queues events on the fake keyboard, and then calls check_keys(), which reads events, samples
 * keys and follows layout switches. A combination with one main key is grabbed, while modifiers
 * alone or several main keys are polled. Results are read from the toggle count, the set of
 * grabbed chords and the log of grabs and releases. No waiting is needed, because the toggles run
 * inside check_keys().
 */
#include "hotkeys/shortcut_watch.hpp"

#include <gtest/gtest.h>

#include "hotkeys/messages.hpp"
#include "tests/fake/fake_keyboard.hpp"

namespace pelt::hotkeys {
namespace {

using platform::KeyAction;
using platform::KeyChord;
using platform::KeyEvent;
using platform::Modifiers;

// Keys of the US keyboard map.
constexpr platform::KeyCode kG = 42, kA = 38, kB = 56, kCtrlL = 37, kCtrlR = 105, kAltL = 64,
                            kShiftL = 50, kSuperL = 133, kSuperR = 134, kReturn = 36,
                            kKeypadEnter = 104, kInsert = 118, kKeypad0 = 90;

constexpr Modifiers kCtrlAlt{.control = true, .alt = true};
constexpr Modifiers kCtrl{.control = true};

// The watch driven directly on the test's thread, as the shortcut thread
// would drive it.
class Watch : public ::testing::Test {
 protected:
  // The order of these members matters: the connection comes from the keyboard, and the watch
  // keeps using the connection and the counter, so it is built last and destroyed first.
  testing::FakeKeyboard keyboard;
  std::unique_ptr<platform::KeyboardConnection> connection = keyboard.connect();
  int toggles = 0;
  ShortcutWatch watch{*connection, [this] { ++toggles; }};

  // Folds success and refusal into one string, so a test can compare either with a single check
  // and a failure prints the reason.
  std::string change(KeyCodeList keys) {
    auto answer = watch.change(std::move(keys));
    return answer ? "ok" : answer.error();
  }
};

TEST_F(Watch, CtrlAltGIsGrabbedAsOneChordUnderId1) {
  EXPECT_EQ(watch.mode(), WatchMode::idle);
  EXPECT_EQ(change({17, 18, 71}), "ok");
  EXPECT_EQ(watch.mode(), WatchMode::registered);
  ASSERT_TRUE(watch.registration());
  EXPECT_EQ(watch.registration()->id, 1);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));
  EXPECT_EQ(watch.current(), (KeyCodeList{17, 18, 71}));
  EXPECT_EQ(watch.next_check(), std::nullopt) << "sleeps until a key or a request arrives";
}

TEST_F(Watch, OrderAndRepetitionsDoNotMatter) {
  EXPECT_EQ(normalise({71, 18, 17, 17}), (KeyCodeList{17, 18, 71}));
  ASSERT_EQ(change({17, 18, 71}), "ok");
  // With the first grab wiped from the log, an empty log proves that the second request touched no
  // key.
  keyboard.clear_log();
  EXPECT_EQ(change({71, 18, 17, 17}), "ok");
  EXPECT_TRUE(keyboard.log().empty()) << "nothing grabbed or released again";
  EXPECT_EQ(watch.registration()->id, 1);
}

TEST_F(Watch, EachNewRegistrationTakesTheFreeIdAndReplacesTheOldOne) {
  ASSERT_EQ(change({17, 65}), "ok");
  EXPECT_EQ(watch.registration()->id, 1);
  ASSERT_EQ(change({17, 66}), "ok");
  // The old registration still holds id 1 while the new one is taken, so the new one gets 2. The
  // next change finds 1 free again, and the ids go 1, 2, 1.
  EXPECT_EQ(watch.registration()->id, 2);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrl, kB}}));
  ASSERT_EQ(change({17, 65}), "ok");
  EXPECT_EQ(watch.registration()->id, 1);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrl, kA}}));
  // The new grab is taken before the old one goes.
  EXPECT_EQ(keyboard.log(),
            (std::vector<std::string>{"grab ctrl+38", "grab ctrl+56", "ungrab ctrl+38",
                                      "grab ctrl+38", "ungrab ctrl+56"}));
}

TEST_F(Watch, AChordHeldByAnotherProgramIsRefusedAndTheOldOneKeepsWorking) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  keyboard.hold_elsewhere(KeyChord{kCtrl, kA});
  // The refusal comes while the old grab is still in place, so there is nothing to restore
  // afterwards.
  EXPECT_EQ(change({17, 65}), kCombinationTaken);
  EXPECT_EQ(watch.current(), (KeyCodeList{17, 18, 71}));
  EXPECT_EQ(watch.registration()->id, 1);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));

  keyboard.press({kCtrlAlt, kG});
  watch.check_keys();
  EXPECT_EQ(toggles, 1) << "the old combination still toggles";
  keyboard.release(kG);
  watch.check_keys();

  // The next valid request takes the id the refused one would have had.
  ASSERT_EQ(change({17, 66}), "ok");
  EXPECT_EQ(watch.registration()->id, 2);
}

TEST_F(Watch, APartlyRefusedGrabGivesBackWhatItTook) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  // Return is two keys here; another program holds the keypad's Enter.
  keyboard.hold_elsewhere(KeyChord{kCtrl, kKeypadEnter});
  // Code 13 needs Ctrl with key 36 and with key 104. The refusal of 104 fails the whole request,
  // so Ctrl with 36 must not stay grabbed either.
  EXPECT_EQ(change({17, 13}), kCombinationTaken);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));
}

TEST_F(Watch, AKeyBothCombinationsShareStaysGrabbed) {
  // Insert is also the keypad's 0 key without Num Lock; keypad 0 is that key.
  ASSERT_EQ(change({17, 45}), "ok");
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrl, kInsert}, KeyChord{kCtrl, kKeypad0}}));
  ASSERT_EQ(change({17, 96}), "ok");
  // The old combination held keys 118 and 90 and the new one needs only 90. Releasing all the old
  // keys would take 90 from the new combination too, so only 118 may go.
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrl, kKeypad0}}));
}

TEST_F(Watch, InvalidListsAreRefusedBeforeAnythingChanges) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  keyboard.clear_log();
  // Three kinds of list are refused: an empty one, one with a code from 0 to 7 or 255, and one
  // with a code that no key of this keyboard gives. A single such code is enough, whatever stands
  // beside it.
  const KeyCodeList refused[] = {{},          {1, 71},       {0},      {7, 17},
                                 {255},       {17, 18, 255}, {17, 10},  // 10 is no key at all
                                 {17, 124},                             // F13: not on this keyboard
                                 {17, 41, 42}};
  for (const auto& keys : refused) {
    EXPECT_EQ(change(keys), kInvalidCombination) << ::testing::PrintToString(keys);
  }
  EXPECT_TRUE(keyboard.log().empty());
  EXPECT_EQ(watch.current(), (KeyCodeList{17, 18, 71}));
  EXPECT_EQ(watch.mode(), WatchMode::registered);
}

TEST_F(Watch, ModifiersOnlyOrTwoMainKeysArePolled) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  ASSERT_EQ(change({17, 18}), "ok");
  EXPECT_EQ(watch.mode(), WatchMode::polling);
  // Polling reads the key state and needs no grab, so there is no registration and no id.
  EXPECT_FALSE(watch.registration());
  EXPECT_TRUE(keyboard.grabbed().empty()) << "the grab went with the old combination";
  EXPECT_EQ(watch.next_check(), kPollInterval);

  ASSERT_EQ(change({17, 65, 66}), "ok");
  EXPECT_EQ(watch.mode(), WatchMode::polling);
  // Back to one main key: registered again, under id 1.
  ASSERT_EQ(change({16, 71}), "ok");
  // Nothing was registered while polling, which leaves the first id free.
  EXPECT_EQ(watch.registration()->id, 1);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{{.shift = true}, kG}}));
}

TEST_F(Watch, PollingTogglesOnceWhenTheLastKeyGoesDown) {
  ASSERT_EQ(change({17, 65, 66}), "ok");
  // change() starts as if the keys had been down in the sample before, so keys still held from
  // recording do not count as a new press.
  EXPECT_TRUE(watch.all_down_before());

  struct Step {
    std::set<platform::KeyCode> down;
    // The running total expected after this step, not the toggles of the step alone.
    int toggles;
  };
  // A toggle needs a sample with some key missing, then one with all of them down. The second row
  // lacks B and the third has it, so the count goes to 1. In the fifth row the right Ctrl has
  // replaced the left one, and since either gives code 17, no key was ever seen missing. The sixth
  // row has no Ctrl at all, so the seventh counts as a new press and gives 2.
  const Step steps[] = {
      {{kCtrlL, kA, kB}, 0},  // still held from recording: no toggle
      {{kCtrlL, kA}, 0},
      {{kCtrlL, kA, kB}, 1},  // the last key goes down
      {{kCtrlL, kA, kB}, 1},  // held: no repeat
      {{kCtrlR, kA, kB}, 1},  // the other Ctrl, with no sample in between up
      {{kA, kB}, 1},
      {{kCtrlR, kA, kB, kShiftL}, 2},  // extra keys do not prevent it
      {{}, 2},
      {{kA}, 2},
      {{kA, kB}, 2},
  };
  for (const auto& [down, expected] : steps) {
    keyboard.set_down(down);
    watch.check_keys();
    EXPECT_EQ(toggles, expected) << ::testing::PrintToString(down);
  }
}

TEST_F(Watch, ModifiersOnlyFireWhileShiftIsHeld) {
  ASSERT_EQ(change({17, 18}), "ok");
  // A sample with the keys up has to come first, since the watch starts out assuming that they
  // were down.
  keyboard.set_down({});
  watch.check_keys();
  keyboard.set_down({kShiftL, kCtrlL, kAltL});
  watch.check_keys();
  EXPECT_EQ(toggles, 1);
}

TEST_F(Watch, TheWindowsKeyIsEitherSideWhenGrabbedAndTheLeftOneWhenPolled) {
  ASSERT_EQ(change({91, 71}), "ok");
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{{.super = true}, kG}}));
  // A chord has a single super flag and cannot tell the sides apart, so 91 and 92 end in the same
  // grab.
  ASSERT_EQ(change({92, 71}), "ok");
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{{.super = true}, kG}}));

  ASSERT_EQ(change({91, 18}), "ok");
  keyboard.set_down({});
  watch.check_keys();
  // Polling looks at the keys themselves, where 91 is key 133 only and the right one, 134, does
  // not count.
  keyboard.set_down({kSuperR, kAltL});
  watch.check_keys();
  EXPECT_EQ(toggles, 0) << "the right Windows key is not 91";
  keyboard.set_down({kSuperL, kAltL});
  watch.check_keys();
  EXPECT_EQ(toggles, 1);
}

TEST_F(Watch, AFailedSampleChangesNothing) {
  ASSERT_EQ(change({17, 18}), "ok");
  keyboard.set_down({});
  watch.check_keys();
  keyboard.fail_key_reads(true);
  keyboard.set_down({kCtrlL, kAltL});
  // The keys are down, but the read fails. Taking the failure for "all up" or "all down" could
  // invent a toggle or lose one, so the last good sample stays in force.
  watch.check_keys();
  EXPECT_EQ(toggles, 0);
  EXPECT_FALSE(watch.all_down_before());
  keyboard.fail_key_reads(false);
  // The first good sample is compared with the one from before the failure, when the keys were up,
  // so the press still counts.
  watch.check_keys();
  EXPECT_EQ(toggles, 1);
}

TEST_F(Watch, AHeldChordTogglesOnceWhateverTheAutoRepeat) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  keyboard.press({kCtrlAlt, kG});
  keyboard.press({kCtrlAlt, kG});  // auto-repeat: presses without releases
  keyboard.press({kCtrlAlt, kG});
  watch.check_keys();
  EXPECT_EQ(toggles, 1);
  // While a key counts as held the watch wakes now and then instead of sleeping without limit,
  // because a lost release would otherwise block the next press.
  EXPECT_EQ(watch.next_check(), kHeldKeyCheck) << "the release is looked for";
  keyboard.press({kCtrlAlt, kG});
  watch.check_keys();
  EXPECT_EQ(toggles, 1);

  // Release and press are both queued before the check and handled in order, so the release clears
  // the held state in time for the press.
  keyboard.release(kG);
  keyboard.press({kCtrlAlt, kG});
  watch.check_keys();
  EXPECT_EQ(toggles, 2) << "a new press after a release";
}

TEST_F(Watch, AHeldKeyWhoseReleaseNeverCameIsForgotten) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  keyboard.press({kCtrlAlt, kG});
  watch.check_keys();
  // The key goes up without a release event reaching this connection.
  keyboard.set_down({});
  // This check finds the key up in the key state and forgets the hold, after which no timed check
  // is needed.
  watch.check_keys();
  EXPECT_EQ(watch.next_check(), std::nullopt);
  keyboard.send(KeyEvent{KeyAction::press, {kCtrlAlt, kG}});
  watch.check_keys();
  EXPECT_EQ(toggles, 2);
}

TEST_F(Watch, OnlyPressesOfTheCurrentChordToggle) {
  ASSERT_EQ(change({17, 65}), "ok");
  keyboard.send(KeyEvent{KeyAction::press, {kCtrl, kA}});
  ASSERT_EQ(change({17, 66}), "ok");
  // The Ctrl+A press was still queued from the old grab.
  watch.check_keys();
  EXPECT_EQ(toggles, 0);

  // Modifiers are compared exactly: neither Ctrl+Shift+B nor B alone is Ctrl+B. Polling differs,
  // as extra keys do not matter there.
  keyboard.send(KeyEvent{KeyAction::press, {{.shift = true, .control = true}, kB}});
  keyboard.send(KeyEvent{KeyAction::press, {{}, kB}});
  watch.check_keys();
  EXPECT_EQ(toggles, 0) << "other modifiers are another chord";
  keyboard.send(KeyEvent{KeyAction::press, {kCtrl, kB}});
  watch.check_keys();
  EXPECT_EQ(toggles, 1);
}

TEST_F(Watch, AToggleThatThrowsDoesNotStopTheWatch) {
  ShortcutWatch throwing{*connection, [this] {
                           ++toggles;
                           throw std::runtime_error("no UI");
                         }};
  ASSERT_TRUE(throwing.change({17, 18}));
  // This gives the watch a sample with the keys up, without which the next one would not count as
  // a press and the callback would never throw.
  keyboard.set_down({});
  throwing.check_keys();
  keyboard.set_down({kCtrlL, kAltL});
  EXPECT_NO_THROW(throwing.check_keys());
  EXPECT_EQ(toggles, 1);
}

// A second layout in which G and I sit on each other's keys, as they do
// between the US layout and Dvorak (where the US I key types G).
constexpr platform::KeyCode kI = 31;
// Only these two keys differ from the US map, so code 71 moves from key 42 to key 31 and the
// others stay where they were.
testing::FakeKeymap g_and_i_swapped() {
  testing::FakeKeymap keymap = testing::us_keymap();
  std::swap(keymap[kG], keymap[kI]);
  return keymap;
}

TEST_F(Watch, AfterALayoutSwitchTheCombinationIsTakenWhereItsKeyIsNow) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  keyboard.clear_log();
  keyboard.set_keymap(g_and_i_swapped());
  // The layout switch takes effect in this call, where the codes are looked up again and the grabs
  // follow.
  watch.check_keys();
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kI}}));
  // The new key is taken before the old one goes.
  EXPECT_EQ(keyboard.log(), (std::vector<std::string>{"grab ctrl+alt+31", "ungrab ctrl+alt+42"}));
  EXPECT_EQ(watch.registration()->id, 1) << "the same combination";
  EXPECT_EQ(watch.current(), (KeyCodeList{17, 18, 71}));

  keyboard.press({kCtrlAlt, kG});  // now types I
  keyboard.release(kG);
  watch.check_keys();
  EXPECT_EQ(toggles, 0);
  keyboard.press({kCtrlAlt, kI});  // now types G
  keyboard.release(kI);
  watch.check_keys();
  EXPECT_EQ(toggles, 1);

  // Back to the first layout, and a change that moves nothing.
  keyboard.set_keymap(testing::us_keymap());
  watch.check_keys();
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));
  keyboard.clear_log();
  // Setting the same map again still announces a change, but code 71 stays on key 42, so nothing
  // may be grabbed or released.
  keyboard.set_keymap(testing::us_keymap());
  watch.check_keys();
  EXPECT_TRUE(keyboard.log().empty());
}

TEST_F(Watch, ALayoutWithoutTheKeyTakesNothingUntilOneHasItAgain) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  testing::FakeKeymap without_g = testing::us_keymap();
  without_g.erase(kG);
  keyboard.set_keymap(without_g);
  watch.check_keys();
  EXPECT_TRUE(keyboard.grabbed().empty());
  // The combination stays registered with no key grabbed, which is what lets a later layout bring
  // it back without a new request.
  EXPECT_EQ(watch.mode(), WatchMode::registered);
  keyboard.set_keymap(g_and_i_swapped());
  watch.check_keys();
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kI}}));
}

TEST_F(Watch, AKeyAnotherProgramHoldsInTheNewLayoutIsLeftOut) {
  ASSERT_EQ(change({17, 18, 71}), "ok");
  keyboard.hold_elsewhere(KeyChord{kCtrlAlt, kI});
  ::testing::internal::CaptureStderr();
  keyboard.set_keymap(g_and_i_swapped());
  watch.check_keys();
  // Reading the captured text also ends the capture, so later messages go to stderr as usual.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("another program holds"),
            std::string::npos);
  EXPECT_TRUE(keyboard.grabbed().empty()) << "the old key no longer types G";
  keyboard.set_keymap(testing::us_keymap());
  watch.check_keys();
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));
}

TEST_F(Watch, PolledKeysAreLookedUpAgainAfterALayoutSwitch) {
  ASSERT_EQ(change({17, 65, 71}), "ok");  // Ctrl+A+G
  keyboard.set_keymap(g_and_i_swapped());
  // A sample with the keys up is taken under the new layout first, so that the next press can
  // count.
  keyboard.set_down({});
  watch.check_keys();
  keyboard.set_down({kCtrlL, kA, kG});
  watch.check_keys();
  EXPECT_EQ(toggles, 0) << "the old key types I now";
  keyboard.set_down({});
  watch.check_keys();
  keyboard.set_down({kCtrlL, kA, kI});
  watch.check_keys();
  EXPECT_EQ(toggles, 1);
}

TEST_F(Watch, TouchingItFromAnotherThreadAborts) {
  // The statement runs in a child process, so the abort ends only that one; the text is matched
  // against what the child wrote to stderr.
  EXPECT_DEATH(std::thread([this] {
                 (void)watch.change({17, 18, 71});
               }).join(),
               "off the shortcut thread");
}

}  // namespace
}  // namespace pelt::hotkeys
