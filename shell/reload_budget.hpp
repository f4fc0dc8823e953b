#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace pelt::shell {

// The reloads a page gets from the program by itself, bounded: at most
// `most` within any `span` of time. A page whose process ends at every load
// is reloaded that many times and then left for the user, never in a loop.
// Plain bookkeeping on the caller's clock; one thread uses it.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(std::size_t most, std::chrono::milliseconds span) : most_(most), span_(span) {}

  // Takes one reload at `now` when fewer than `most` were taken in the
  // `span` before it; false, taking nothing, otherwise.
  bool take(Clock::time_point now);
  // How many take() would still grant at `now`.
  std::size_t left(Clock::time_point now) const;

 private:
  std::size_t most_;
  std::chrono::milliseconds span_;
  std::deque<Clock::time_point> taken_;  // oldest first
};

}  // namespace pelt::shell
