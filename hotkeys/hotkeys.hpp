#pragma once

// The shortcut service: a thread of its own that owns the system-wide wake
// and hide combination, and the handle through which the rest of the program
// hands it a new one.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "base/result.hpp"
#include "hotkeys/key_codes.hpp"
#include "hotkeys/request_channel.hpp"
#include "platform/keyboard.hpp"

namespace pelt::hotkeys {

// The service handle kept in the application state. Copies share one
// sending end; any thread may use it.
class Hotkeys {
 public:
  // A handle to no service: every update answers "快捷键服务已关闭".
  Hotkeys() = default;

  // Hands the thread `keys` and waits for its answer: success once the
  // combination is watched (or was already), else the reason it is not.
  // The previous combination keeps working after a refusal. Never call it
  // on the shortcut thread.
  Status update(KeyCodeList keys) const;

 private:
  friend struct ShortcutService;
  friend class ShortcutThread;
  struct Sender;
  explicit Hotkeys(std::shared_ptr<Sender> sender) : sender_(std::move(sender)) {}

  std::shared_ptr<Sender> sender_;
};

// The thread itself, named "pelt-shortcut" for the system's tools. It sleeps
// until a request or a key event arrives, or, in polling mode, until the next
// sample is due. Dropping it closes the request channel and waits for the
// thread to end; handles still around then answer "快捷键服务已关闭".
class ShortcutThread {
 public:
  ~ShortcutThread();
  ShortcutThread(const ShortcutThread&) = delete;
  ShortcutThread& operator=(const ShortcutThread&) = delete;

  // True once the thread has left its loop: its channel closed, or it
  // failed for good.
  bool has_ended() const { return ended_; }

 private:
  friend struct ShortcutService;
  ShortcutThread(std::unique_ptr<platform::KeyboardConnection> keyboard,
                 std::function<void()> toggle, std::shared_ptr<RequestChannel> channel);
  void run();

  std::unique_ptr<platform::KeyboardConnection> keyboard_;
  std::function<void()> toggle_;
  std::shared_ptr<RequestChannel> channel_;
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

struct ShortcutService {
  Hotkeys hotkeys;
  std::unique_ptr<ShortcutThread> thread;

  // Starts the thread, watching through `keyboard` and running `toggle` on
  // it for each press of the combination. Nothing is watched until the
  // first update. Fails when the thread cannot be started.
  static Result<ShortcutService> start(std::unique_ptr<platform::KeyboardConnection> keyboard,
                                       std::function<void()> toggle);
};

}  // namespace pelt::hotkeys
