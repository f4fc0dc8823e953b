#pragma once

// The keyboard of the whole desktop, as one thread sees it through a display
// connection of its own: key chords taken system-wide, the presses of those
// chords, and which keys are down. The GTK runtime opens one on X11; tests
// use an in-memory fake.
//
// Threading: a connection belongs to the thread that uses it; only its waker
// may be used from other threads.

#include <bitset>
#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.hpp"

namespace pelt::platform {

// A key symbol in the numbering that X11 and xkbcommon share (0xffe3 is
// Control_L, 0x61 is "a").
using KeySym = std::uint32_t;

// One physical key of the running keyboard (8 to 255 on X11).
using KeyCode = std::uint8_t;

// Modifiers of a chord. Left and right keys count as the same modifier; the
// lock keys (Caps Lock, Num Lock) are never part of a chord.
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;

  friend auto operator<=>(const Modifiers&, const Modifiers&) = default;
};

// One key with the modifiers held while it goes down.
struct KeyChord {
  Modifiers modifiers;
  KeyCode key = 0;

  friend auto operator<=>(const KeyChord&, const KeyChord&) = default;
};

enum class KeyAction { press, release };

// A key event of a grabbed chord. Auto-repeat arrives as further presses
// without releases in between.
struct KeyEvent {
  KeyAction action = KeyAction::press;
  KeyChord chord;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

using KeysDown = std::bitset<256>;

// Ends a connection's wait() early. Any thread may call wake(); the waker
// stays valid after its connection is gone (waking then does nothing).
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
};

class KeyboardConnection {
 public:
  virtual ~KeyboardConnection() = default;

  // The keys of the running keyboard that give `symbol` when pressed
  // without modifiers, or, for the keypad's symbols, with Num Lock on. Empty
  // when no key gives it.
  virtual std::vector<KeyCode> keys_for(KeySym symbol) = 0;

  // Takes `chord` for this connection alone, system-wide, with and without
  // Caps Lock and Num Lock. Answers synchronously: when another program
  // holds the chord, nothing is taken and the error says so. Taking a chord
  // this connection holds already succeeds and changes nothing.
  virtual Status grab(KeyChord chord) = 0;
  virtual void ungrab(KeyChord chord) = 0;

  // The key events that have arrived, oldest first, without waiting.
  virtual std::vector<KeyEvent> take_events() = 0;

  // Whether the keyboard's mapping changed since the last call (a layout
  // switch, another keyboard taking over): keys_for() may answer otherwise
  // now, while chords taken before stay on the keys they were taken on.
  // Learnt while taking events; a change wakes wait() as an event does.
  virtual bool take_keymap_change() = 0;

  // Which keys are down right now, indexed by key code.
  virtual Result<KeysDown> keys_down() = 0;

  // Sleeps until key events wait to be taken, the waker is woken, or
  // `timeout` has passed (no timeout: as long as it takes).
  virtual void wait(std::optional<std::chrono::milliseconds> timeout) = 0;

  virtual std::shared_ptr<Waker> waker() = 0;
};

}  // namespace pelt::platform
