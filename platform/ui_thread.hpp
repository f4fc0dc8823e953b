#pragma once

// The two rules every module follows about the UI thread: work made of
// several UI steps runs there as one step, and code that must run there
// checks that it does.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/result.hpp"
#include "platform/event_loop.hpp"

namespace pelt::platform {

// What a call answers once the event loop has ended.
inline constexpr std::string_view kLoopEnded = "the event loop has ended";

// Runs `work` on the UI thread as one step and hands back what it returned.
// `work` answers with a Status or Result, which becomes the loop-ended error
// when the loop is gone; work that returns nothing yields whether it ran.
template <class Work>
auto run_on_ui(EventLoop& loop, Work&& work) {
  using Answer = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<Answer>) {
    return loop.run_and_wait([&] { work(); });
  } else {
    std::optional<Answer> answer;
    if (!loop.run_and_wait([&] { answer.emplace(work()); }))
      return Answer{fail(std::string{kLoopEnded})};
    return std::move(*answer);
  }
}

// Ends the process with a report when code that belongs to the UI thread
// runs anywhere else: it would race with the toolkit, and a crash later in
// GTK would hide where the fault was.
void require_ui_thread(const EventLoop& loop,
                       std::source_location where = std::source_location::current());

}  // namespace pelt::platform
