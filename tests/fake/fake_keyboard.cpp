/*
 * Plays a desktop keyboard in memory, so that code which grabs shortcuts can be driven by a test.
 * The test's calls (press, release, send, set_keymap) change the FakeKeyboard under its mutex and
 * signal changed_; a connection sleeping in wait() then wakes and picks up the result through
 * take_events, take_keymap_change or keys_down. Grabs, queued events and counters live in the
 * keyboard, not in the connection, so connections share them. Connections and wakers hold plain
 * references to the keyboard and must not outlive it.
 */
#include "tests/fake/fake_keyboard.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelt::testing {

using platform::KeyChord;
using platform::KeyCode;
using platform::KeySym;

// An entry is a decimal code and two hexadecimal symbols: `38 61 41` becomes keymap[38] = {0x61,
// 0x41}. A code listed twice keeps its later entry, and a missing or non-hexadecimal symbol makes
// std::stoul throw.
FakeKeymap load_keymap(const std::filesystem::path& file) {
  std::ifstream in{file};
  if (!in)
    throw std::runtime_error("cannot read " + file.string());
  FakeKeymap keymap;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#')
      continue;
    std::istringstream fields{line};
    unsigned code = 0;
    std::string first, shifted;
    fields >> code >> first >> shifted;
    keymap[static_cast<KeyCode>(code)] = {static_cast<KeySym>(std::stoul(first, nullptr, 16)),
                                          static_cast<KeySym>(std::stoul(shifted, nullptr, 16))};
  }
  return keymap;
}

const FakeKeymap& us_keymap() {
  static const FakeKeymap keymap = load_keymap(PELT_TEST_US_KEYMAP);
  return keymap;
}

std::string describe(KeyChord chord) {
  std::string text;
  if (chord.modifiers.shift)
    text += "shift+";
  if (chord.modifiers.control)
    text += "ctrl+";
  if (chord.modifiers.alt)
    text += "alt+";
  if (chord.modifiers.super)
    text += "super+";
  return text + std::to_string(chord.key);
}

class FakeWaker final : public platform::Waker {
 public:
  explicit FakeWaker(FakeKeyboard& keyboard) : keyboard_(keyboard) {}
  void wake() override {
    std::lock_guard lock{keyboard_.mutex_};
    // Stays set until a wait() clears it, so a wake that comes before the wait is not lost.
    keyboard_.woken_ = true;
    keyboard_.changed_.notify_all();
  }

 private:
  FakeKeyboard& keyboard_;
};

class FakeKeyboardConnection final : public platform::KeyboardConnection {
 public:
  explicit FakeKeyboardConnection(FakeKeyboard& keyboard)
      : k_(keyboard), waker_(std::make_shared<FakeWaker>(keyboard)) {
    std::lock_guard lock{k_.mutex_};
    seen_keymap_changes_ = k_.keymap_changes_;  // only changes from now on count
  }

  ~FakeKeyboardConnection() override {
    std::lock_guard lock{k_.mutex_};
    k_.grabbed_.clear();  // a closed connection's grabs end with it
  }

  std::vector<KeyCode> keys_for(KeySym symbol) override {
    std::lock_guard lock{k_.mutex_};
    std::vector<KeyCode> keys;
    // For symbols in this range the shifted level counts too: 0xffb7 is found on a key mapped
    // {0xff95, 0xffb7}, which a search of first symbols would miss.
    const bool keypad = symbol >= 0xff80 && symbol <= 0xffbd;
    for (const auto& [code, symbols] : k_.keymap_) {
      if (symbols.first == symbol || (keypad && symbols.second == symbol))
        keys.push_back(code);
    }
    return keys;
  }

  Status grab(KeyChord chord) override {
    std::lock_guard lock{k_.mutex_};
    if (k_.held_elsewhere_.contains(chord)) {
      k_.log_.push_back("refused " + describe(chord));
      return fail("BadAccess");
    }
    k_.log_.push_back("grab " + describe(chord));
    k_.grabbed_.insert(chord);
    return {};
  }

  // Leaves active_grab_ alone: if the chord's key is still down, key events keep coming until it
  // is released.
  void ungrab(KeyChord chord) override {
    std::lock_guard lock{k_.mutex_};
    k_.log_.push_back("ungrab " + describe(chord));
    k_.grabbed_.erase(chord);
  }

  std::vector<platform::KeyEvent> take_events() override {
    std::lock_guard lock{k_.mutex_};
    std::vector<platform::KeyEvent> events{k_.events_.begin(), k_.events_.end()};
    k_.events_.clear();
    return events;
  }

  // Compares counters, so several map changes since the last call are reported as one.
  bool take_keymap_change() override {
    std::lock_guard lock{k_.mutex_};
    const bool changed = seen_keymap_changes_ != k_.keymap_changes_;
    seen_keymap_changes_ = k_.keymap_changes_;
    return changed;
  }

  Result<platform::KeysDown> keys_down() override {
    std::lock_guard lock{k_.mutex_};
    ++k_.key_reads_;
    if (k_.fail_reads_)
      return fail("cannot read the keyboard");
    platform::KeysDown down;
    for (KeyCode key : k_.down_) down.set(key);
    return down;
  }

  void wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::unique_lock lock{k_.mutex_};
    ++k_.waits_;
    // Recorded before sleeping, so a test can read the limit while the connection still waits.
    k_.last_wait_ms_ = timeout ? static_cast<long>(timeout->count()) : -1;
    auto ready = [this] { return k_.woken_ || !k_.events_.empty(); };
    if (timeout)
      k_.changed_.wait_for(lock, *timeout, ready);
    else
      k_.changed_.wait(lock, ready);
    // Cleared after a timeout as well. Queued events stay, so the next wait() returns at once
    // until take_events empties them.
    k_.woken_ = false;
  }

  std::shared_ptr<platform::Waker> waker() override { return waker_; }

 private:
  FakeKeyboard& k_;
  std::shared_ptr<FakeWaker> waker_;
  int seen_keymap_changes_ = 0;
};

FakeKeyboard::FakeKeyboard(FakeKeymap keymap) : keymap_(std::move(keymap)) {}

std::unique_ptr<platform::KeyboardConnection> FakeKeyboard::connect() {
  return std::make_unique<FakeKeyboardConnection>(*this);
}

void FakeKeyboard::hold_elsewhere(KeyChord chord) {
  std::lock_guard lock{mutex_};
  held_elsewhere_.insert(chord);
}

// With chord 42 grabbed, pressing 42 starts the active grab and queues a press; pressing 43 is
// then queued too, though it is not grabbed. With no active grab, an ungrabbed press changes down_
// and queues nothing.
void FakeKeyboard::press(KeyChord chord) {
  std::lock_guard lock{mutex_};
  down_.insert(chord.key);
  // As with a passive grab: a press reaches the connection when it holds
  // the chord, and then every key event does until that key is released.
  if (!active_grab_ && grabbed_.contains(chord))
    active_grab_ = chord.key;
  if (active_grab_)
    events_.push_back(platform::KeyEvent{platform::KeyAction::press, chord});
  changed_.notify_all();
}

void FakeKeyboard::release(KeyCode key) {
  std::lock_guard lock{mutex_};
  down_.erase(key);
  // Queued before the grab ends below, so the release of the grabbing key itself is still
  // delivered.
  if (active_grab_)
    events_.push_back(platform::KeyEvent{platform::KeyAction::release, KeyChord{{}, key}});
  if (active_grab_ == key)
    active_grab_.reset();
  changed_.notify_all();
}

void FakeKeyboard::send(platform::KeyEvent event) {
  std::lock_guard lock{mutex_};
  events_.push_back(event);
  changed_.notify_all();
}

void FakeKeyboard::set_keymap(FakeKeymap keymap) {
  std::lock_guard lock{mutex_};
  keymap_ = std::move(keymap);
  ++keymap_changes_;
  // wait() does not test for map changes, so without this flag a sleeping connection would not
  // return.
  woken_ = true;
  changed_.notify_all();
}

// Queues no event and does not end a wait(); the new set is seen at the next keys_down().
void FakeKeyboard::set_down(std::set<KeyCode> keys) {
  std::lock_guard lock{mutex_};
  down_ = std::move(keys);
  changed_.notify_all();
}

void FakeKeyboard::fail_key_reads(bool fail) {
  std::lock_guard lock{mutex_};
  fail_reads_ = fail;
}

std::set<KeyChord> FakeKeyboard::grabbed() const {
  std::lock_guard lock{mutex_};
  return grabbed_;
}

std::vector<std::string> FakeKeyboard::log() const {
  std::lock_guard lock{mutex_};
  return log_;
}

void FakeKeyboard::clear_log() {
  std::lock_guard lock{mutex_};
  log_.clear();
}

int FakeKeyboard::key_reads() const {
  std::lock_guard lock{mutex_};
  return key_reads_;
}

int FakeKeyboard::waits() const {
  std::lock_guard lock{mutex_};
  return waits_;
}

long FakeKeyboard::last_wait_ms() const {
  std::lock_guard lock{mutex_};
  return last_wait_ms_;
}

}  // namespace pelt::testing
