/*
 * Queues tasks on a Boost.Asio pool; spawn returns without running the task itself.
 */
#include "app/task_pool.hpp"

#include <boost/asio/post.hpp>

namespace pelt::app {

TaskPool::TaskPool(std::size_t threads) : pool_(threads) {}

// The pool's own destructor would stop it and abandon queued tasks, so they are finished first.
TaskPool::~TaskPool() {
  join();
}

void TaskPool::spawn(std::function<void()> task) {
  boost::asio::post(pool_, std::move(task));
}

void TaskPool::join() {
  pool_.join();
}

}  // namespace pelt::app
