#include "platform/gtk/ui_dispatcher.hpp"

#include <glib.h>

#include <exception>

namespace pelt::platform::gtk {

void UiDispatcher::bind_to_current_thread() {
  ui_thread_ = std::this_thread::get_id();
}

bool UiDispatcher::on_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

bool UiDispatcher::post(UiTask task) {
  std::lock_guard lock{mutex_};
  if (closed_)
    return false;
  queue_.push_back(std::move(task));
  if (!wake_pending_) {
    wake_pending_ = true;
    // g_idle_add is safe from any thread; it wakes the default main context.
    g_idle_add_full(G_PRIORITY_DEFAULT, &UiDispatcher::drain, this, nullptr);
  }
  return true;
}

int UiDispatcher::drain(void* self) {
  auto& dispatcher = *static_cast<UiDispatcher*>(self);
  std::deque<UiTask> batch;
  {
    std::lock_guard lock{dispatcher.mutex_};
    batch.swap(dispatcher.queue_);
    dispatcher.wake_pending_ = false;
  }
  for (auto& task : batch) {
    // An exception must not unwind into GLib's C frames; a task that throws
    // is a fault of its own and the tasks behind it still run.
    try {
      task();
    } catch (const std::exception& error) {
      g_critical("Pelt: a UI task failed: %s", error.what());
    } catch (...) {
      g_critical("Pelt: a UI task failed");
    }
  }
  return G_SOURCE_REMOVE;
}

void UiDispatcher::close() {
  std::deque<UiTask> dropped;
  {
    std::lock_guard lock{mutex_};
    closed_ = true;
    dropped.swap(queue_);
  }
  // Destroying the tasks outside the lock breaks their promises, which wakes
  // their waiters with the `closed` answer.
}

}  // namespace pelt::platform::gtk
