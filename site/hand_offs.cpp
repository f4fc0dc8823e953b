/*
 * Lets an address through free while a press is unanswered, and otherwise charges it to a sliding
 * one-minute window.
 */
#include "site/hand_offs.hpp"

namespace pelt::site {

bool HandOffs::allow() {
  if (activation_ != answered_) {
    // Several presses before one call earn a single free hand-off.
    answered_ = activation_;
    return true;
  }
  const auto now = now_();
  while (!extra_.empty() && now - extra_.front() >= std::chrono::minutes{1}) extra_.pop_front();
  if (extra_.size() < kExtraHandOffsPerMinute) {
    extra_.push_back(now);
    return true;
  }
  ++dropped_;
  return false;
}

}  // namespace pelt::site
