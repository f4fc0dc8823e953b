#include "platform/x11/xcb_keyboard.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

// xcb/xkb.h names a struct member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace pelt::platform::x11 {
namespace {

// Key symbols that decide which modifier bit carries Alt, Super and Num Lock
// on the running keyboard.
constexpr KeySym kAltL = 0xffe9;
constexpr KeySym kAltR = 0xffea;
constexpr KeySym kMetaL = 0xffe7;
constexpr KeySym kMetaR = 0xffe8;
constexpr KeySym kSuperL = 0xffeb;
constexpr KeySym kSuperR = 0xffec;
constexpr KeySym kNumLock = 0xff7f;
// KP_Space to KP_Equal.
constexpr KeySym kKeypadFirst = 0xff80;
constexpr KeySym kKeypadLast = 0xffbd;

// X11's error code for a grab that another client holds.
constexpr std::uint8_t kBadAccess = 10;

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;
using XcbEvent = XcbReply<xcb_generic_event_t>;

class EventFdWaker final : public Waker {
 public:
  EventFdWaker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~EventFdWaker() override {
    if (fd_ >= 0)
      close(fd_);
  }
  EventFdWaker(const EventFdWaker&) = delete;
  EventFdWaker& operator=(const EventFdWaker&) = delete;

  void wake() override {
    const std::uint64_t one = 1;
    // A full counter already means "wake up": nothing is lost.
    [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
  }

  void drain() {
    std::uint64_t count = 0;
    while (read(fd_, &count, sizeof count) > 0) {
    }
  }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Which modifier bits mean what on the running keyboard.
struct ModifierMasks {
  std::uint16_t alt = XCB_MOD_MASK_1;
  std::uint16_t super = XCB_MOD_MASK_4;
  std::uint16_t num_lock = XCB_MOD_MASK_2;
};

class XcbKeyboard final : public KeyboardConnection {
 public:
  XcbKeyboard(xcb_connection_t* connection, xcb_window_t root, std::shared_ptr<EventFdWaker> waker)
      : c_(connection), root_(root), waker_(std::move(waker)) {
    load_keyboard_mapping();
    if (use_xkb()) {
      detectable_repeat_ = ask_for_detectable_repeat();
      watch_keymap();
    }
  }

  ~XcbKeyboard() override { xcb_disconnect(c_); }

  XcbKeyboard(const XcbKeyboard&) = delete;
  XcbKeyboard& operator=(const XcbKeyboard&) = delete;

  std::vector<KeyCode> keys_for(KeySym symbol) override {
    std::vector<KeyCode> keys;
    for (int code = min_key_; code <= max_key_; ++code) {
      // Num Lock selects a keypad key's second symbol.
      if (symbol_of(code, 0) == symbol || (is_keypad(symbol) && symbol_of(code, 1) == symbol))
        keys.push_back(static_cast<KeyCode>(code));
    }
    return keys;
  }

  Status grab(KeyChord chord) override {
    const std::uint16_t base = mask_of(chord.modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t locks : lock_variants()) {
      cookies.push_back(xcb_grab_key_checked(c_, 1, root_, base | locks, chord.key,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // Each check waits for that request's answer, so the refusal is known
    // before this call returns.
    std::string refusal;
    for (xcb_void_cookie_t cookie : cookies) {
      XcbReply<xcb_generic_error_t> error{xcb_request_check(c_, cookie)};
      if (error && refusal.empty())
        refusal = describe(*error);
    }
    if (xcb_connection_has_error(c_) != 0 && refusal.empty())
      refusal = "the connection to the X server is broken";
    if (refusal.empty())
      return {};
    // Variants that were taken before the refusal go back.
    ungrab(chord);
    return fail(std::move(refusal));
  }

  void ungrab(KeyChord chord) override {
    const std::uint16_t base = mask_of(chord.modifiers);
    for (std::uint16_t locks : lock_variants()) xcb_ungrab_key(c_, chord.key, root_, base | locks);
    xcb_flush(c_);
  }

  std::vector<KeyEvent> take_events() override {
    while (XcbEvent event{xcb_poll_for_event(c_)}) pending_.push_back(std::move(event));
    std::vector<KeyEvent> events;
    while (!pending_.empty()) {
      XcbEvent event = std::move(pending_.front());
      pending_.pop_front();
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto& key = *reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (type == XCB_KEY_RELEASE && !detectable_repeat_ && is_repeat_release(key))
          continue;
        events.push_back(KeyEvent{type == XCB_KEY_PRESS ? KeyAction::press : KeyAction::release,
                                  KeyChord{modifiers_of(key.state), key.detail}});
      } else if (type == XCB_MAPPING_NOTIFY || is_keymap_notify(*event)) {
        load_keyboard_mapping();
        keymap_changed_ = true;
      }
      // Errors of unchecked requests (an ungrab of a key never held) and
      // anything else are of no interest.
    }
    return events;
  }

  bool take_keymap_change() override { return std::exchange(keymap_changed_, false); }

  Result<KeysDown> keys_down() override {
    XcbReply<xcb_query_keymap_reply_t> reply{
        xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr)};
    if (!reply)
      return fail("cannot read the keyboard's state from the X server");
    KeysDown down;
    for (std::size_t byte = 0; byte < 32; ++byte) {
      for (std::size_t bit = 0; bit < 8; ++bit) {
        if ((reply->keys[byte] >> bit) & 1)
          down.set(byte * 8 + bit);
      }
    }
    return down;
  }

  void wait(std::optional<std::chrono::milliseconds> timeout) override {
    xcb_flush(c_);
    while (XcbEvent event{xcb_poll_for_queued_event(c_)}) pending_.push_back(std::move(event));
    if (!pending_.empty())
      return;
    std::array<pollfd, 2> fds{pollfd{waker_->fd(), POLLIN, 0},
                              pollfd{xcb_get_file_descriptor(c_), POLLIN, 0}};
    // A broken connection would be readable for ever; then only the waker
    // and the timeout end the sleep.
    const nfds_t count = xcb_connection_has_error(c_) != 0 ? 1 : 2;
    const int wait_ms = timeout ? static_cast<int>(timeout->count()) : -1;
    poll(fds.data(), count, wait_ms);
    if (fds[0].revents & POLLIN)
      waker_->drain();
  }

  std::shared_ptr<Waker> waker() override { return waker_; }

 private:
  static bool is_keypad(KeySym symbol) { return symbol >= kKeypadFirst && symbol <= kKeypadLast; }

  KeySym symbol_of(int code, int column) const {
    if (per_key_ <= column || code < min_key_ || code > max_key_)
      return 0;
    return symbols_[static_cast<std::size_t>((code - min_key_) * per_key_ + column)];
  }

  void load_keyboard_mapping() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    min_key_ = setup->min_keycode;
    max_key_ = setup->max_keycode;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping{xcb_get_keyboard_mapping_reply(
        c_,
        xcb_get_keyboard_mapping(c_, setup->min_keycode,
                                 static_cast<std::uint8_t>(max_key_ - min_key_ + 1)),
        nullptr)};
    symbols_.clear();
    per_key_ = 0;
    if (mapping) {
      per_key_ = mapping->keysyms_per_keycode;
      const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
      symbols_.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }
    load_modifier_masks();
  }

  void load_modifier_masks() {
    masks_ = ModifierMasks{};
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping{
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr)};
    if (!mapping)
      return;
    const int per_modifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    bool alt = false, super = false, num_lock = false;
    // Shift, Lock and Control have fixed bits; Mod1 to Mod5 are assigned by
    // the keyboard's mapping.
    for (int modifier = 3; modifier < 8; ++modifier) {
      const auto bit = static_cast<std::uint16_t>(1u << modifier);
      for (int i = 0; i < per_modifier; ++i) {
        const xcb_keycode_t code = codes[modifier * per_modifier + i];
        if (code == 0)
          continue;
        for (int column = 0; column < 2; ++column) {
          const KeySym symbol = symbol_of(code, column);
          if (!alt &&
              (symbol == kAltL || symbol == kAltR || symbol == kMetaL || symbol == kMetaR)) {
            masks_.alt = bit;
            alt = true;
          }
          if (!super && (symbol == kSuperL || symbol == kSuperR)) {
            masks_.super = bit;
            super = true;
          }
          if (!num_lock && symbol == kNumLock) {
            masks_.num_lock = bit;
            num_lock = true;
          }
        }
      }
    }
  }

  bool use_xkb() {
    XcbReply<xcb_xkb_use_extension_reply_t> use{xcb_xkb_use_extension_reply(
        c_, xcb_xkb_use_extension(c_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr)};
    if (!use || !use->supported)
      return false;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c_, &xcb_xkb_id);
    if (xkb == nullptr || !xkb->present)
      return false;
    xkb_event_ = xkb->first_event;
    return true;
  }

  // A client that uses XKB no longer hears of a new keyboard map through
  // the core protocol's mapping notice (the server leaves it out for such
  // clients), so it asks for XKB's own: a new keyboard (setxkbmap, another
  // keyboard under Xwayland) and a changed map.
  void watch_keymap() {
    constexpr std::uint16_t kEvents =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t kMapParts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(c_, XCB_XKB_ID_USE_CORE_KBD, kEvents, 0, kEvents, kMapParts, kMapParts,
                          nullptr);
    xcb_flush(c_);
  }

  bool is_keymap_notify(const xcb_generic_event_t& event) const {
    if (xkb_event_ == 0 || (event.response_type & 0x7f) != xkb_event_)
      return false;
    // XKB's events share one code; the kind is in the second byte.
    const std::uint8_t kind = event.pad0;
    return kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY;
  }

  // Asks the server to send auto-repeat as presses only, without the
  // release in between, so that a held chord is told from a new press.
  bool ask_for_detectable_repeat() {
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags{xcb_xkb_per_client_flags_reply(
        c_, xcb_xkb_per_client_flags(c_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr)};
    return flags && (flags->supported & flag) && (flags->value & flag);
  }

  // Without detectable auto-repeat, the server sends each repeat as a
  // release and a press of the same key at the same time.
  bool is_repeat_release(const xcb_key_release_event_t& release) {
    while (XcbEvent event{xcb_poll_for_event(c_)}) pending_.push_back(std::move(event));
    if (pending_.empty())
      return false;
    const xcb_generic_event_t& next = *pending_.front();
    if ((next.response_type & 0x7f) != XCB_KEY_PRESS)
      return false;
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(next);
    return press.detail == release.detail && press.time == release.time;
  }

  std::uint16_t mask_of(Modifiers modifiers) const {
    std::uint16_t mask = 0;
    if (modifiers.shift)
      mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers.control)
      mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers.alt)
      mask |= masks_.alt;
    if (modifiers.super)
      mask |= masks_.super;
    return mask;
  }

  Modifiers modifiers_of(std::uint16_t state) const {
    return Modifiers{
        .shift = (state & XCB_MOD_MASK_SHIFT) != 0,
        .control = (state & XCB_MOD_MASK_CONTROL) != 0,
        .alt = (state & masks_.alt) != 0,
        .super = (state & masks_.super) != 0,
    };
  }

  // The lock states a chord is taken under: Caps Lock and Num Lock must not
  // stop the shortcut.
  std::vector<std::uint16_t> lock_variants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (masks_.num_lock != 0 && masks_.num_lock != XCB_MOD_MASK_LOCK) {
      variants.push_back(masks_.num_lock);
      variants.push_back(static_cast<std::uint16_t>(masks_.num_lock | XCB_MOD_MASK_LOCK));
    }
    return variants;
  }

  static std::string describe(const xcb_generic_error_t& error) {
    if (error.error_code == kBadAccess)
      return "BadAccess: another X client holds this key combination";
    return "X error " + std::to_string(error.error_code);
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  std::shared_ptr<EventFdWaker> waker_;
  int min_key_ = 8;
  int max_key_ = 255;
  int per_key_ = 0;
  std::vector<xcb_keysym_t> symbols_;
  ModifierMasks masks_;
  bool detectable_repeat_ = false;
  std::uint8_t xkb_event_ = 0;  // XKB's event code, 0 without XKB
  bool keymap_changed_ = false;
  std::deque<XcbEvent> pending_;
};

}  // namespace

Result<std::unique_ptr<KeyboardConnection>> open_keyboard(std::string_view display) {
  const std::string name{display};
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return fail("cannot open the X11 display" + (name.empty() ? std::string{} : " " + name));
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return fail("the X11 display has no screen " + std::to_string(screen_number));
  }
  auto waker = std::make_shared<EventFdWaker>();
  if (!waker->valid()) {
    xcb_disconnect(connection);
    return fail("cannot create an event descriptor for the keyboard thread");
  }
  return std::make_unique<XcbKeyboard>(connection, screens.data->root, std::move(waker));
}

}  // namespace pelt::platform::x11
