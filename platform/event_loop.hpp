#pragma once

// The UI thread's event loop: where work is handed to the UI thread.

#include <chrono>
#include <functional>

namespace pelt::platform {

// Work handed to the UI thread.
using UiTask = std::function<void()>;

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Queues `task` behind everything posted before it. Returns false, dropping
  // the task, once the loop has ended.
  virtual bool post(UiTask task) = 0;
  // Runs `task` on the UI thread and waits until it has run: inline when the
  // caller is the UI thread, else queued like post(). Returns false, without
  // running it, once the loop has ended. An operation made of several UI
  // steps runs as one such task, so no other UI work can slip in between its
  // steps and it costs the caller one trip.
  virtual bool run_and_wait(UiTask task) = 0;
  // Queues `task` to run on the UI thread once `delay` has passed. Returns
  // false, dropping the task, once the loop has ended; a task still waiting
  // when the loop ends never runs.
  virtual bool post_after(std::chrono::milliseconds delay, UiTask task) = 0;
  virtual bool on_ui_thread() const = 0;
  // The loop's clock, on which post_after() counts.
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // Ends the loop with `code`; once the loop is gone the process ends at once.
  virtual void request_exit(int code) = 0;
};

}  // namespace pelt::platform
