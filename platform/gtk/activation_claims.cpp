/*
 * Matches the page's claims with the engine's window requests through one queue, oldest first.
 * Both entry points drop expired claims before touching the queue, so no timer is needed, but
 * size() may count expired ones until the next call.
 */
#include "platform/gtk/activation_claims.hpp"

#include <algorithm>
#include <utility>

namespace pelt::platform::gtk {
namespace {

bool blank(std::string_view address) {
  return address.empty() || address == "about:blank";
}

bool same_window(std::string_view claimed, std::string_view asked) {
  return claimed == asked || (blank(claimed) && blank(asked));
}

}  // namespace

void ActivationClaims::forget_old(Clock::time_point now) {
  // A claim exactly 5000 ms old still counts.
  std::erase_if(claims_, [&](const Claim& claim) { return now - claim.at > kClaimLife; });
}

void ActivationClaims::claimed(std::string address, Clock::time_point now) {
  forget_old(now);
  // A ninth claim pushes out the oldest, not itself.
  claims_.push_back({std::move(address), now});
  while (claims_.size() > kMostClaims) claims_.pop_front();
}

bool ActivationClaims::answers_user(std::string_view address, bool engine_gesture,
                                    Clock::time_point now) {
  forget_old(now);
  // The oldest claim for the address: claims come in the order of the
  // page's calls, as the engine's requests do.
  auto found = std::ranges::find_if(
      claims_, [&](const Claim& claim) { return same_window(claim.address, address); });
  // Noted before the erase, which invalidates `found`.
  const bool claimed = found != claims_.end();
  if (claimed)
    claims_.erase(found);
  return engine_gesture || claimed;
}

}  // namespace pelt::platform::gtk
