#pragma once

// An in-memory desktop keyboard for testing the shortcut service: a keyboard
// map, the chords other programs hold, the keys the test holds down, and key
// events the test sends. Connections made from it behave like a display
// connection of their own; the test drives the keyboard from its own thread
// while a connection is used on another.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/keyboard.hpp"

namespace pelt::testing {

// Key code -> (first symbol, shifted symbol).
using FakeKeymap = std::map<platform::KeyCode, std::pair<platform::KeySym, platform::KeySym>>;

// Reads a keyboard map in the form of tests/hotkeys/us-keymap.txt.
FakeKeymap load_keymap(const std::filesystem::path& file);

// The keyboard map of Debian's Xvfb with the US layout.
const FakeKeymap& us_keymap();

class FakeKeyboard {
 public:
  explicit FakeKeyboard(FakeKeymap keymap = us_keymap());

  std::unique_ptr<platform::KeyboardConnection> connect();

  // Another program holds `chord`: grabbing it is refused.
  void hold_elsewhere(platform::KeyChord chord);

  // The user presses or releases a key. The connection hears of it as the
  // desktop would tell it: the press of a chord it holds, and from then on
  // every key event until that key is released.
  void press(platform::KeyChord chord);
  void release(platform::KeyCode key);
  // Hands the connection `event` whatever it holds, as a queued event from
  // before a change would arrive.
  void send(platform::KeyEvent event);

  // The desktop switches to `keymap`: connections learn of the change
  // (take_keymap_change) and are woken, as by an event.
  void set_keymap(FakeKeymap keymap);

  // Keys reported down from now on.
  void set_down(std::set<platform::KeyCode> keys);
  // The next reads of the keys' state fail.
  void fail_key_reads(bool fail);

  std::set<platform::KeyChord> grabbed() const;
  // "grab", "ungrab" and "refused" calls in order, e.g. "grab ctrl+alt 42".
  std::vector<std::string> log() const;
  void clear_log();
  int key_reads() const;
  // How many times a connection slept, and for how long the last time
  // (-1: no limit).
  int waits() const;
  long last_wait_ms() const;

 private:
  friend class FakeKeyboardConnection;
  friend class FakeWaker;

  FakeKeymap keymap_;
  int keymap_changes_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  std::set<platform::KeyChord> held_elsewhere_;
  std::set<platform::KeyChord> grabbed_;
  std::deque<platform::KeyEvent> events_;
  std::set<platform::KeyCode> down_;
  std::optional<platform::KeyCode> active_grab_;
  bool fail_reads_ = false;
  std::vector<std::string> log_;
  int key_reads_ = 0;
  int waits_ = 0;
  long last_wait_ms_ = 0;
};

std::string describe(platform::KeyChord chord);

}  // namespace pelt::testing
