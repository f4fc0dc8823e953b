/*
 * Checks that work handed over from other threads runs on the thread the dispatcher is bound to,
 * in the order it was posted, and that closing ends a wait. The bound thread turns GLib's default
 * main context itself, so queued work has to wait until a test does so. A caller still blocked
 * when the dispatcher closes gets its fallback value.
 */
#include "platform/gtk/ui_dispatcher.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace pelt::platform::gtk {
namespace {

// Turns the default main context until `done` holds (or a few seconds pass).
template <class Done>
void run_loop_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The iteration does not block, so `done` and the deadline are looked at again even when no
  // event comes.
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
}

TEST(UiDispatcher, CallsFromOtherThreadsRunOnTheUiThreadInOrder) {
  UiDispatcher ui;
  ui.bind_to_current_thread();
  const auto ui_thread = std::this_thread::get_id();
  std::vector<int> order;
  auto worker = std::async(std::launch::async, [&] {
    for (int i = 0; i < 50; ++i) ui.post([&order, i] { order.push_back(i); });
    return ui.call<std::thread::id>([] { return std::this_thread::get_id(); }, {});
  });
  // The worker blocks in `call` until this thread turns the loop, so `get` must come after it.
  run_loop_until(
      [&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  EXPECT_EQ(worker.get(), ui_thread);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(UiDispatcher, OnTheUiThreadACallRunsInline) {
  UiDispatcher ui;
  ui.bind_to_current_thread();
  EXPECT_TRUE(ui.on_ui_thread());
  EXPECT_EQ(ui.call<int>([] { return 7; }, -1), 7);
}

TEST(UiDispatcher, ClosingAnswersEveryWaiterAndRefusesNewWork) {
  UiDispatcher ui;
  ui.bind_to_current_thread();
  std::atomic<bool> waiting = false;
  auto worker = std::async(std::launch::async, [&] {
    waiting = true;
    return ui.call<int>([] { return 1; }, -1);  // never run: the loop is not turned
  });
  while (!waiting) std::this_thread::yield();
  // The flag is set before `call`, so the pause lets the worker get into its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ui.close();
  EXPECT_EQ(worker.get(), -1);
  EXPECT_FALSE(ui.post([] {}));
  auto late = std::async(std::launch::async, [&] { return ui.call<int>([] { return 1; }, -2); });
  EXPECT_EQ(late.get(), -2);
}

}  // namespace
}  // namespace pelt::platform::gtk
