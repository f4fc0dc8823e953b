#pragma once

#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/event_loop.hpp"

namespace pelt::platform::gtk {

// Hands work to the UI thread. Posts are batched: however many arrive
// between two iterations of the main loop, they cost one wake-up.
class UiDispatcher {
 public:
  // Binds the dispatcher to the calling thread, which runs the GLib main loop.
  void bind_to_current_thread();
  bool on_ui_thread() const;

  bool post(UiTask task);

  // Ends the dispatcher: later posts fail and queued tasks are dropped, so
  // every thread waiting in call() wakes with its `closed` answer.
  void close();

  // Runs `work` on the UI thread and returns its answer: inline when already
  // there, else posted behind earlier work while the caller waits.
  template <class T>
  T call(std::function<T()> work, T closed) {
    if (on_ui_thread())
      return work();
    auto answer = std::make_shared<std::promise<T>>();
    auto future = answer->get_future();
    // The task must be the promise's only owner: dropping it unrun (when the
    // loop closes) then breaks the promise and wakes this waiter.
    if (!post(
            [answer = std::move(answer), work = std::move(work)] { answer->set_value(work()); })) {
      return closed;
    }
    try {
      return future.get();
    } catch (const std::future_error&) {
      return closed;  // the loop ended before the task ran
    }
  }

 private:
  static int drain(void* self);

  std::thread::id ui_thread_;
  std::mutex mutex_;
  std::deque<UiTask> queue_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

}  // namespace pelt::platform::gtk
