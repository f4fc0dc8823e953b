#pragma once

// How many addresses the site may hand to the default browser: one per
// press of the user's (a link click opens the browser at once) and a few a
// minute beyond that, so that a page opening windows in a loop cannot throw
// any number of them at the browser. The rest are dropped and counted.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

namespace pelt::site {

// Hand-offs a minute beyond the one each press of the user's allows.
inline constexpr std::size_t kExtraHandOffsPerMinute = 3;

class HandOffs {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit HandOffs(Clock now) : now_(std::move(now)) {}

  // The user pressed a mouse button or a key in a view of the site: what
  // the page opens next answers them.
  void activated() { ++activation_; }
  // Whether one more address may go to the browser now; counts it if so,
  // else counts it as dropped.
  bool allow();
  // Addresses dropped so far.
  std::size_t dropped() const { return dropped_; }

 private:
  Clock now_;
  std::size_t activation_ = 0;
  std::size_t answered_ = 0;  // the press the last free hand-off answered
  std::deque<std::chrono::steady_clock::time_point> extra_;
  std::size_t dropped_ = 0;
};

}  // namespace pelt::site
