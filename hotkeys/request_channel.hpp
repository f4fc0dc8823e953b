#pragma once

#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "hotkeys/key_codes.hpp"
#include "platform/keyboard.hpp"

namespace pelt::hotkeys {

// One request to the shortcut thread: the combination to watch from now on,
// and where the answer goes.
struct HotkeyRequest {
  KeyCodeList keys;
  std::promise<Status> reply;
};

// Unbounded, first in first out, many senders and one receiver: the
// shortcut thread. Sending wakes the thread through its keyboard
// connection's waker, so it sleeps on requests and key events at once.
class RequestChannel {
 public:
  explicit RequestChannel(std::shared_ptr<platform::Waker> waker);

  // Any thread. False, and the request dropped, once the receiver is gone.
  bool send(HotkeyRequest request);

  // Any thread: no request will follow; the receiver ends once it has
  // taken those already queued.
  void close_sending();

  struct Received {
    std::optional<HotkeyRequest> request;
    bool closed = false;  // no request now, and none will come
  };
  // The shortcut thread, without waiting.
  Received try_receive();

  // The shortcut thread, as it ends: requests still queued are dropped
  // unanswered, which their senders see as the service being gone.
  void close_receiving();

 private:
  std::shared_ptr<platform::Waker> waker_;
  std::mutex mutex_;
  std::deque<HotkeyRequest> queue_;
  bool sending_closed_ = false;
  bool receiving_closed_ = false;
};

}  // namespace pelt::hotkeys
