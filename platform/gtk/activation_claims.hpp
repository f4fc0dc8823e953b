#pragma once

// Windows the page asked for while the engine said it had the user's
// activation: the page's word, read at the moment of its window.open in a
// script world of the program's own, which reaches the host just before the
// engine asks for the window itself. The engine's own gesture flag says no
// for a window.open made after an await in a click handler (sign-in code
// preparing its challenge), although the page still has the activation.
// Plain C++: no toolkit here.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace pelt::platform::gtk {

// How long a claim waits for its window. The claim and the engine's request
// for the window come one after the other; one whose window never comes
// (window.open into a window that exists already, or a call that threw)
// must not answer a later call made without the activation. As long as
// the engine keeps the activation after a click.
inline constexpr std::chrono::milliseconds kClaimLife{5000};
// Claims kept at most: a page cannot pile them up.
inline constexpr std::size_t kMostClaims = 8;

class ActivationClaims {
 public:
  using Clock = std::chrono::steady_clock;

  // The page, having the user's activation, asks for a window at `address`
  // (resolved against its base, or empty for none).
  void claimed(std::string address, Clock::time_point now);

  // Whether the window the engine now asks to make at `address` answers the
  // user: the engine's own gesture, or a claim for it. Either way a claim
  // for it is used up, so that each answers one window only.
  bool answers_user(std::string_view address, bool engine_gesture, Clock::time_point now);

  std::size_t size() const { return claims_.size(); }

 private:
  struct Claim {
    std::string address;
    Clock::time_point at;
  };
  void forget_old(Clock::time_point now);
  std::deque<Claim> claims_;
};

}  // namespace pelt::platform::gtk
