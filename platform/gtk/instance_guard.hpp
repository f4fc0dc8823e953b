#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/runtime.hpp"

namespace pelt::platform::gtk {

// One running instance per user: the first process holds a lock file and
// listens on a socket beside it; a later start finds the lock taken and
// sends the running one what it asks for (a wake-up, a toggle) over the
// socket, as one line: its word.
class InstanceGuard {
 public:
  InstanceGuard() = default;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // A later start wakes the running one only when `hand_over` says so.
  Result<InstanceRole> claim(const std::filesystem::path& folder, HandOver hand_over);

  // Starts answering hand-overs on the UI thread's main loop.
  void listen(std::function<void(HandOver)> on_hand_over);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned source_ = 0;
  std::filesystem::path socket_path_;
  std::function<void(HandOver)> on_hand_over_;
};

// The line a second start sends for `what` (wake or toggle), and what a
// received line asks for.
std::string_view hand_over_word(HandOver what);
HandOver hand_over_of(std::string_view message);

}  // namespace pelt::platform::gtk
