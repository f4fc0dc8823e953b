#pragma once

// What the shortcut thread owns: the combination it watches, how it watches
// it, and the keyboard connection it watches through. Every method runs on
// the thread that created the watch and checks that it does; nothing here
// takes a lock.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "hotkeys/key_codes.hpp"
#include "platform/keyboard.hpp"

namespace pelt::hotkeys {

enum class WatchMode {
  idle,        // nothing watched yet
  registered,  // one main key: a system-wide grab delivers its presses
  polling,     // no main key, or several: the keys' state is sampled
};

// A combination taken system-wide: one chord per key of the keyboard that
// gives the main key (Return and the keypad's Enter, say).
struct Registration {
  int id = 0;  // 1 or 2, never the id of the registration it replaces
  std::vector<platform::KeyChord> chords;
};

// In polling mode the keys are sampled this often at least.
inline constexpr std::chrono::milliseconds kPollInterval{25};

// While a grabbed key is held, its release is looked for this often in
// case the release never arrives (a grab broken by another client).
inline constexpr std::chrono::milliseconds kHeldKeyCheck{100};

class ShortcutWatch {
 public:
  // `toggle` runs on this thread for each press of the combination; it must
  // not wait for the UI thread, which may itself be waiting on this one.
  ShortcutWatch(platform::KeyboardConnection& keyboard, std::function<void()> toggle);

  // Watches `keys` from now on, or answers why not; a refusal changes
  // nothing and the previous combination keeps working.
  Status change(KeyCodeList keys);

  // Handles the key events that have arrived and, in polling mode, samples
  // the keys: toggles on each new press of the combination. After a change
  // of the keyboard's mapping the combination's keys are looked up again
  // and taken where they are now.
  void check_keys();

  // How long the thread may sleep before check_keys() is due again (none:
  // until a key event or a request arrives).
  std::optional<std::chrono::milliseconds> next_check() const;

  WatchMode mode() const;
  const KeyCodeList& current() const;
  const std::optional<Registration>& registration() const;
  bool all_down_before() const;

 private:
  void assert_on_shortcut_thread() const;
  void take_key_events();
  void follow_keymap();
  void sample_keys();
  void forget_released_keys();
  void release_registration_except(const std::vector<platform::KeyChord>& kept);
  void run_toggle();

  std::thread::id shortcut_thread_;
  platform::KeyboardConnection& keyboard_;
  std::function<void()> toggle_;

  KeyCodeList current_;
  std::optional<Registration> registration_;
  // Polling mode: for each code of `current_`, the keys that give it.
  std::vector<std::vector<platform::KeyCode>> polled_keys_;
  bool all_down_before_ = false;
  // Grabbed keys pressed and not yet released: a further press of one of
  // them is auto-repeat, not a new press.
  std::set<platform::KeyCode> held_;
};

// Sorts the codes and drops repeated ones: the order in which the keys went
// down and repetitions do not matter.
KeyCodeList normalise(KeyCodeList keys);

}  // namespace pelt::hotkeys
