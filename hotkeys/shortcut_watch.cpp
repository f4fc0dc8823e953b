#include "hotkeys/shortcut_watch.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hotkeys/messages.hpp"

namespace pelt::hotkeys {
namespace {

using platform::KeyChord;

bool contains(const std::vector<KeyChord>& chords, const KeyChord& chord) {
  return std::find(chords.begin(), chords.end(), chord) != chords.end();
}

platform::Modifiers modifiers_of(const KeyCodeList& keys) {
  auto has = [&](std::uint8_t code) { return std::ranges::binary_search(keys, code); };
  return platform::Modifiers{
      .shift = has(kShiftCode),
      .control = has(kCtrlCode),
      .alt = has(kAltCode),
      .super = has(kLeftWinCode) || has(kRightWinCode),
  };
}

}  // namespace

KeyCodeList normalise(KeyCodeList keys) {
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

ShortcutWatch::ShortcutWatch(platform::KeyboardConnection& keyboard, std::function<void()> toggle)
    : shortcut_thread_(std::this_thread::get_id()),
      keyboard_(keyboard),
      toggle_(std::move(toggle)) {}

void ShortcutWatch::assert_on_shortcut_thread() const {
  if (std::this_thread::get_id() != shortcut_thread_) {
    std::fputs("Pelt: the shortcut's state was touched off the shortcut thread\n", stderr);
    std::abort();
  }
}

Status ShortcutWatch::change(KeyCodeList keys) {
  assert_on_shortcut_thread();
  keys = normalise(std::move(keys));
  if (keys.empty() || std::ranges::any_of(keys, is_invalid_code))
    return fail(std::string{kInvalidCombination});
  if (keys == current_)
    return {};

  KeyCodeList main_keys;
  std::ranges::copy_if(keys, std::back_inserter(main_keys),
                       [](std::uint8_t code) { return !is_modifier_code(code); });

  if (main_keys.size() == 1) {
    const std::vector<platform::KeyCode> found = keys_for_code(keyboard_, main_keys.front());
    if (found.empty())
      return fail(std::string{kInvalidCombination});
    const platform::Modifiers modifiers = modifiers_of(keys);
    std::vector<KeyChord> chords;
    for (platform::KeyCode key : found) chords.push_back(KeyChord{modifiers, key});

    // The new grab comes first: while it is being taken the old one still
    // works, and a refusal leaves everything as it was.
    std::vector<KeyChord> taken;
    for (const KeyChord& chord : chords) {
      if (registration_ && contains(registration_->chords, chord))
        continue;  // held already; releasing the old registration keeps it
      if (!keyboard_.grab(chord)) {
        for (const KeyChord& undo : taken) keyboard_.ungrab(undo);
        return fail(std::string{kCombinationTaken});
      }
      taken.push_back(chord);
    }
    const int id = registration_ && registration_->id == 1 ? 2 : 1;
    release_registration_except(chords);
    registration_ = Registration{id, std::move(chords)};
    polled_keys_.clear();
  } else {
    std::vector<std::vector<platform::KeyCode>> polled;
    for (std::uint8_t code : keys) {
      polled.push_back(keys_for_code(keyboard_, code));
      if (polled.back().empty())
        return fail(std::string{kInvalidCombination});
    }
    release_registration_except({});
    registration_.reset();
    polled_keys_ = std::move(polled);
  }

  current_ = std::move(keys);
  // Keys still held from recording the combination must not toggle: the
  // first toggle needs them up once and then all down.
  all_down_before_ = true;
  held_.clear();
  return {};
}

void ShortcutWatch::release_registration_except(const std::vector<KeyChord>& kept) {
  if (!registration_)
    return;
  for (const KeyChord& chord : registration_->chords) {
    if (!contains(kept, chord))
      keyboard_.ungrab(chord);
  }
}

void ShortcutWatch::check_keys() {
  assert_on_shortcut_thread();
  take_key_events();
  if (keyboard_.take_keymap_change())
    follow_keymap();
  if (mode() == WatchMode::polling)
    sample_keys();
  else if (!held_.empty())
    forget_released_keys();
}

// The user's combination names keys by what they type, the grab by where
// they sit: after a layout switch the letter G may be on another key, and a
// grab left where it was would answer to whatever letter is there now.
void ShortcutWatch::follow_keymap() {
  held_.clear();
  if (registration_) {
    const auto main = std::ranges::find_if_not(current_, is_modifier_code);
    const platform::Modifiers modifiers = modifiers_of(current_);
    std::vector<KeyChord> chords;
    if (main != current_.end()) {
      for (platform::KeyCode key : keys_for_code(keyboard_, *main))
        chords.push_back(KeyChord{modifiers, key});
    }
    if (chords == registration_->chords)
      return;
    // The new keys are taken before the old ones go. A key another program
    // holds in this layout is left out; the others still serve. A layout
    // without the key at all leaves nothing taken until one that has it.
    std::vector<KeyChord> taken;
    for (const KeyChord& chord : chords) {
      if (contains(registration_->chords, chord) || keyboard_.grab(chord))
        taken.push_back(chord);
      else
        std::fputs(
            "Pelt: after the keyboard's layout changed, another program holds a key of "
            "the shortcut\n",
            stderr);
    }
    release_registration_except(taken);
    registration_->chords = std::move(taken);
  } else if (!polled_keys_.empty()) {
    for (std::size_t at = 0; at < current_.size(); ++at)
      polled_keys_[at] = keys_for_code(keyboard_, current_[at]);
  }
}

void ShortcutWatch::take_key_events() {
  for (const platform::KeyEvent& event : keyboard_.take_events()) {
    if (event.action == platform::KeyAction::release) {
      held_.erase(event.chord.key);
      continue;
    }
    // Presses under an older grab, still queued, or of other keys while
    // the keyboard is grabbed, are not the combination.
    if (!registration_ || !contains(registration_->chords, event.chord))
      continue;
    if (!held_.insert(event.chord.key).second)
      continue;  // auto-repeat of a held chord
    run_toggle();
  }
}

void ShortcutWatch::sample_keys() {
  auto down = keyboard_.keys_down();
  if (!down)
    return;  // no sample this time; the next one decides
  bool all_down = true;
  for (const auto& keys : polled_keys_) {
    const bool code_down =
        std::ranges::any_of(keys, [&](platform::KeyCode key) { return down->test(key); });
    if (!code_down) {
      all_down = false;
      break;
    }
  }
  if (all_down && !all_down_before_)
    run_toggle();
  all_down_before_ = all_down;
}

void ShortcutWatch::forget_released_keys() {
  auto down = keyboard_.keys_down();
  if (!down)
    return;
  std::erase_if(held_, [&](platform::KeyCode key) { return !down->test(key); });
}

void ShortcutWatch::run_toggle() {
  // A failure of the toggle is its own business; the watch goes on.
  try {
    toggle_();
  } catch (...) {
  }
}

std::optional<std::chrono::milliseconds> ShortcutWatch::next_check() const {
  if (mode() == WatchMode::polling)
    return kPollInterval;
  if (!held_.empty())
    return kHeldKeyCheck;
  return std::nullopt;
}

WatchMode ShortcutWatch::mode() const {
  if (registration_)
    return WatchMode::registered;
  return current_.empty() ? WatchMode::idle : WatchMode::polling;
}

const KeyCodeList& ShortcutWatch::current() const {
  return current_;
}

const std::optional<Registration>& ShortcutWatch::registration() const {
  return registration_;
}

bool ShortcutWatch::all_down_before() const {
  return all_down_before_;
}

}  // namespace pelt::hotkeys
