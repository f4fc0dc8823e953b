/*
 * Hands requests to the receiver through one mutex-guarded queue with a closing flag for each
 * side, and wakes the receiver after a send or a sending close, since it may be asleep.
 */
#include "hotkeys/request_channel.hpp"

namespace pelt::hotkeys {

RequestChannel::RequestChannel(std::shared_ptr<platform::Waker> waker) : waker_(std::move(waker)) {}

bool RequestChannel::send(HotkeyRequest request) {
  {
    std::lock_guard lock{mutex_};
    if (receiving_closed_ || sending_closed_)
      return false;
    queue_.push_back(std::move(request));
  }
  waker_->wake();
  return true;
}

void RequestChannel::close_sending() {
  {
    std::lock_guard lock{mutex_};
    sending_closed_ = true;
  }
  waker_->wake();
}

RequestChannel::Received RequestChannel::try_receive() {
  std::lock_guard lock{mutex_};
  if (!queue_.empty()) {
    Received received{std::move(queue_.front()), false};
    queue_.pop_front();
    return received;
  }
  return Received{std::nullopt, sending_closed_};
}

void RequestChannel::close_receiving() {
  std::deque<HotkeyRequest> dropped;
  {
    std::lock_guard lock{mutex_};
    // Closing and emptying under one lock leaves no gap: a concurrent send is either refused or
    // lands in the batch dropped here.
    receiving_closed_ = true;
    dropped.swap(queue_);
  }
  // Destroying the requests outside the lock breaks their promises.
}

}  // namespace pelt::hotkeys
