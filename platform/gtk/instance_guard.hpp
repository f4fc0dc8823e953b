#pragma once

#include <filesystem>
#include <functional>

#include "platform/runtime.hpp"

namespace pelt::platform::gtk {

// One running instance per user: the first process holds a lock file and
// listens on a socket beside it; a later start finds the lock taken and
// sends the running one a wake-up over the socket.
class InstanceGuard {
 public:
  InstanceGuard() = default;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // A later start wakes the running one only when `hand_over` says so.
  Result<InstanceRole> claim(const std::filesystem::path& folder, HandOver hand_over);

  // Starts answering hand-overs on the UI thread's main loop.
  void listen(std::function<void()> on_hand_over);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned source_ = 0;
  std::filesystem::path socket_path_;
  std::function<void()> on_hand_over_;
};

}  // namespace pelt::platform::gtk
