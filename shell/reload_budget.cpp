#include "shell/reload_budget.hpp"

#include <algorithm>

namespace pelt::shell {

bool ReloadBudget::take(Clock::time_point now) {
  if (left(now) == 0)
    return false;
  taken_.push_back(now);
  // Only the latest `most` can still count against a later reload.
  while (taken_.size() > most_) taken_.pop_front();
  return true;
}

std::size_t ReloadBudget::left(Clock::time_point now) const {
  const auto recent = std::count_if(taken_.begin(), taken_.end(),
                                    [&](Clock::time_point taken) { return now - taken < span_; });
  return most_ - std::min(most_, static_cast<std::size_t>(recent));
}

}  // namespace pelt::shell
