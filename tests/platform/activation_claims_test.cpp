#include "platform/gtk/activation_claims.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelt::platform::gtk {
namespace {

using Clock = ActivationClaims::Clock;
using std::chrono::milliseconds;

constexpr const char* kSignIn = "http://localhost:8080/sign-in?challenge=%2Bab%2Fc";

// A window answers the user by the engine's gesture or by the page's claim
// made while it had the activation; anything else opens nothing.
TEST(ActivationClaims, AWindowAnswersTheUserByTheEnginesGestureOrThePagesClaim) {
  struct Case {
    const char* what;
    std::vector<std::string> claimed;  // just before the engine's request
    std::string asked;
    bool gesture;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a direct open: the engine's gesture", {}, kSignIn, true, true},
      {"after an await: the page's claim", {kSignIn}, kSignIn, false, true},
      {"no activation at all", {}, kSignIn, false, false},
      {"a claim for another address", {"http://localhost:8080/other"}, kSignIn, false, false},
      {"the address differs in one byte",
       {"http://localhost:8080/sign-in?challenge=%2bab%2Fc"},
       kSignIn,
       false,
       false},
      {"blank: no address claimed, about:blank asked", {""}, "about:blank", false, true},
      {"blank: about:blank claimed, no address asked", {"about:blank"}, "", false, true},
      {"a blank claim does not answer an address", {""}, kSignIn, false, false},
  };
  for (const Case& c : cases) {
    ActivationClaims claims;
    const auto now = Clock::now();
    for (const auto& address : c.claimed) claims.claimed(address, now);
    EXPECT_EQ(claims.answers_user(c.asked, c.gesture, now + milliseconds{1}), c.expected) << c.what;
  }
}

// Each claim answers one window: a page that opens two after an await has
// two claims; the second request without one opens nothing.
TEST(ActivationClaims, EachClaimAnswersOneWindow) {
  ActivationClaims claims;
  const auto now = Clock::now();
  claims.claimed(kSignIn, now);
  EXPECT_TRUE(claims.answers_user(kSignIn, false, now));
  EXPECT_FALSE(claims.answers_user(kSignIn, false, now));

  claims.claimed("http://a.test/1", now);
  claims.claimed("http://a.test/2", now);
  EXPECT_TRUE(claims.answers_user("http://a.test/2", false, now));
  EXPECT_TRUE(claims.answers_user("http://a.test/1", false, now));
  EXPECT_EQ(claims.size(), 0u);
}

// A claim the engine's gesture answered is used up with it: it cannot open
// a window later, on a timer, without the activation.
TEST(ActivationClaims, AClaimTheGestureAnsweredIsUsedUp) {
  ActivationClaims claims;
  const auto now = Clock::now();
  claims.claimed(kSignIn, now);
  EXPECT_TRUE(claims.answers_user(kSignIn, true, now));
  EXPECT_FALSE(claims.answers_user(kSignIn, false, now + milliseconds{100}));
}

// A claim whose window never came (the page opened into a window it had
// already) goes once the activation it was made under would have.
TEST(ActivationClaims, AClaimWithoutItsWindowLapses) {
  ActivationClaims claims;
  const auto now = Clock::now();
  claims.claimed(kSignIn, now);
  EXPECT_TRUE(claims.answers_user(kSignIn, false, now + kClaimLife));
  claims.claimed(kSignIn, now);
  EXPECT_FALSE(claims.answers_user(kSignIn, false, now + kClaimLife + milliseconds{1}));
  EXPECT_EQ(claims.size(), 0u);
}

// A page cannot pile claims up: only the last few are kept.
TEST(ActivationClaims, OnlyTheLastFewClaimsAreKept) {
  ActivationClaims claims;
  const auto now = Clock::now();
  for (std::size_t i = 0; i < kMostClaims + 5; ++i)
    claims.claimed("http://a.test/" + std::to_string(i), now);
  EXPECT_EQ(claims.size(), kMostClaims);
  EXPECT_FALSE(claims.answers_user("http://a.test/0", false, now));
  EXPECT_TRUE(claims.answers_user("http://a.test/" + std::to_string(kMostClaims + 4), false, now));
}

}  // namespace
}  // namespace pelt::platform::gtk
