#pragma once

#include <boost/asio/thread_pool.hpp>
#include <functional>

namespace pelt::app {

// The workers of the asynchronous commands. A task never touches a window or
// web view itself: it goes through the platform, which hands each call to
// the UI thread and waits for the answer.
class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();

  void spawn(std::function<void()> task);
  boost::asio::thread_pool::executor_type executor() { return pool_.get_executor(); }

  // Waits for running tasks; queued ones still run.
  void join();

 private:
  boost::asio::thread_pool pool_;
};

}  // namespace pelt::app
