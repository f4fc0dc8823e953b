// The X11 keyboard connection against a real X server (run under
// tests/e2e/with-desktop.sh): grabs, refusals, key events sent with xdotool,
// the keys' state and the connection's sleep.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/x11/xcb_keyboard.hpp"

namespace pelt::platform::x11 {
namespace {

using namespace std::chrono_literals;

constexpr KeySym kSymbolG = 0x67;
constexpr KeySym kKeypad0 = 0xffb0;
constexpr Modifiers kCtrlAlt{.control = true, .alt = true};

// ASSERT_EQ returns from this helper only: a failing command is recorded as a failure, but the
// calling test goes on.
void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

// Returns null after recording the failure, since the ASSERT macros cannot be used in a function
// that returns a value; callers check the pointer before use.
std::unique_ptr<KeyboardConnection> connect() {
  auto keyboard = open_keyboard("");
  if (!keyboard) {
    ADD_FAILURE() << keyboard.error();
    return nullptr;
  }
  return std::move(*keyboard);
}

// Waits up to `limit` for events, gathering everything that arrives.
std::vector<KeyEvent> gather(KeyboardConnection& keyboard, std::chrono::milliseconds limit) {
  std::vector<KeyEvent> all;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A wait may end early, on an event, so the remaining time is worked out anew each round: after
  // an event at 100 of 300 ms the next wait gets 200. The full limit passes either way, which lets
  // an empty result mean that nothing came in that time.
  while (std::chrono::steady_clock::now() < deadline) {
    keyboard.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    for (const KeyEvent& event : keyboard.take_events()) all.push_back(event);
  }
  return all;
}

// Matches by action and key alone, so the modifiers reported with an event do not affect the
// count.
int count(const std::vector<KeyEvent>& events, KeyAction action, KeyCode key) {
  return static_cast<int>(std::ranges::count_if(events, [&](const KeyEvent& event) {
    return event.action == action && event.chord.key == key;
  }));
}

// Gives each test its own connection and the code of the G key. A fatal failure in SetUp keeps the
// test body from running, so the bodies use `keyboard` and `g` unchecked.
class X11Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard = connect();
    ASSERT_TRUE(keyboard);
    auto keys = keyboard->keys_for(kSymbolG);
    ASSERT_EQ(keys.size(), 1u);
    g = keys.front();
  }

  std::unique_ptr<KeyboardConnection> keyboard;
  KeyCode g = 0;
};

TEST_F(X11Keyboard, FindsKeysByTheirSymbol) {
  // X key codes under evdev are the kernel's plus 8: G is 34 there and 42 here, keypad 0 is 82
  // there and 90 here.
  EXPECT_EQ(g, 42);  // evdev
  EXPECT_EQ(keyboard->keys_for(kKeypad0), std::vector<KeyCode>{90}) << "keypad 0, with Num Lock";
  EXPECT_TRUE(keyboard->keys_for(0xffca).empty()) << "no F13 on this keyboard";
}

TEST_F(X11Keyboard, AGrabbedChordArrivesAsAPressAndARelease) {
  ASSERT_TRUE(keyboard->grab({kCtrlAlt, g}));
  xdotool("key ctrl+alt+g");
  auto events = gather(*keyboard, 300ms);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (KeyEvent{KeyAction::press, {kCtrlAlt, g}}));
  EXPECT_EQ(count(events, KeyAction::press, g), 1);
  EXPECT_EQ(count(events, KeyAction::release, g), 1);

  // Without the chord's modifiers, or once released, nothing arrives.
  xdotool("key ctrl+g");
  EXPECT_TRUE(gather(*keyboard, 200ms).empty());
  keyboard->ungrab({kCtrlAlt, g});
  xdotool("key ctrl+alt+g");
  EXPECT_TRUE(gather(*keyboard, 200ms).empty());
}

TEST_F(X11Keyboard, CapsLockAndNumLockDoNotStopTheChord) {
  ASSERT_TRUE(keyboard->grab({kCtrlAlt, g}));
  // The rounds run with Caps Lock on, with both on, and with Num Lock alone, given that both start
  // off.
  for (const char* locks : {"Caps_Lock", "Num_Lock", "Caps_Lock"}) {
    xdotool(std::string{"key "} + locks);  // on, on, then Caps Lock off again
    xdotool("key ctrl+alt+g");
    auto events = gather(*keyboard, 300ms);
    ASSERT_FALSE(events.empty()) << locks;
    EXPECT_EQ(events.front(), (KeyEvent{KeyAction::press, {kCtrlAlt, g}})) << "locks left out";
  }
  // Turns Num Lock off again, as the lock state belongs to the server and would carry over to
  // later tests.
  xdotool("key Num_Lock");
}

TEST_F(X11Keyboard, AChordAnotherClientHoldsIsRefusedAtOnce) {
  auto other = connect();
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->grab({kCtrlAlt, g}));
  auto refused = keyboard->grab({kCtrlAlt, g});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("BadAccess"), std::string::npos) << refused.error();

  // The holder keeps it.
  xdotool("key ctrl+alt+g");
  EXPECT_EQ(count(gather(*other, 300ms), KeyAction::press, g), 1);
  EXPECT_TRUE(gather(*keyboard, 50ms).empty());

  // Holding the chord already is no refusal.
  EXPECT_TRUE(other->grab({kCtrlAlt, g}));
}

TEST_F(X11Keyboard, ARefusalUnderOneLockStateGivesBackTheOtherStates) {
  // Another client holds the chord with Caps Lock on only.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  const std::uint16_t mask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK;
  // The checked request waits for the server's answer, so the foreign grab is in place before the
  // fixture's connection asks for the chord.
  xcb_generic_error_t* error = xcb_request_check(
      other,
      xcb_grab_key_checked(other, 1, root, mask, g, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr);

  EXPECT_FALSE(keyboard->grab({kCtrlAlt, g}));
  xcb_disconnect(other);
  // The states that were free were taken and given back.
  auto third = connect();
  ASSERT_TRUE(third);
  // `keyboard` is still connected, so a lock state it had kept would make this grab fail.
  EXPECT_TRUE(third->grab({kCtrlAlt, g})) << "nothing of the refused grab stayed behind";
}

TEST_F(X11Keyboard, AHeldChordRepeatsAsPressesOnly) {
  ASSERT_TRUE(keyboard->grab({kCtrlAlt, g}));
  xdotool("keydown ctrl+alt+g");
  // The chord stays down for 1.2 seconds to give key repeat time to set in.
  auto held = gather(*keyboard, 1200ms);
  xdotool("keyup g");
  xdotool("keyup alt+ctrl");
  auto after = gather(*keyboard, 300ms);
  held.insert(held.end(), after.begin(), after.end());
  // However often the server repeats the key, no release comes before the
  // real one.
  EXPECT_GE(count(held, KeyAction::press, g), 1);
  EXPECT_EQ(count(held, KeyAction::release, g), 1);
  auto last_press = std::ranges::find_if(held.rbegin(), held.rend(), [&](const KeyEvent& e) {
    return e.action == KeyAction::press && e.chord.key == g;
  });
  auto release = std::ranges::find_if(
      held, [&](const KeyEvent& e) { return e.action == KeyAction::release && e.chord.key == g; });
  // Both sides are indexes from the front: with five events and the last press one step from the
  // end, `rend - last_press - 1` is 4 - 1 = 3, and the release must stand at 4.
  EXPECT_GT(release - held.begin(), held.rend() - last_press - 1);
  std::printf("presses while held: %d\n", count(held, KeyAction::press, g));
}

TEST_F(X11Keyboard, ReportsWhichKeysAreDown) {
  auto control = keyboard->keys_for(0xffe3);
  ASSERT_FALSE(control.empty());
  xdotool("keydown ctrl");
  auto down = keyboard->keys_down();
  ASSERT_TRUE(down);
  EXPECT_TRUE(down->test(control.front()));
  xdotool("keyup ctrl");
  down = keyboard->keys_down();
  ASSERT_TRUE(down);
  EXPECT_FALSE(down->test(control.front()));
}

TEST_F(X11Keyboard, SleepsUntilWokenTimedOutOrAKeyArrives) {
  auto start = std::chrono::steady_clock::now();
  keyboard->wait(60ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);

  auto waker = keyboard->waker();
  // The waker is captured by value, so the thread holds its own handle to it.
  std::thread other{[waker] {
    std::this_thread::sleep_for(50ms);
    waker->wake();
  }};
  start = std::chrono::steady_clock::now();
  // Without a limit, a wake-up or an event has to end the wait.
  keyboard->wait(std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  other.join();

  // The grab is what makes the key press reach this connection.
  ASSERT_TRUE(keyboard->grab({kCtrlAlt, g}));
  std::thread presser{[] { std::system("sleep 0.05; xdotool key ctrl+alt+g"); }};
  start = std::chrono::steady_clock::now();
  keyboard->wait(std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  presser.join();
  // Waiting does not take the events; they stay for the next `take_events`.
  EXPECT_FALSE(gather(*keyboard, 100ms).empty());

  // A waker outlives its connection.
  keyboard.reset();
  waker->wake();
}

}  // namespace
}  // namespace pelt::platform::x11
