#include "shell/reload_budget.hpp"

#include <gtest/gtest.h>

namespace pelt::shell {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Clock = ReloadBudget::Clock;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours{5};

TEST(ReloadBudget, GrantsThreeInTenMinutesThenNoneUntilTheOldestIsTenMinutesOld) {
  ReloadBudget budget{3, minutes{10}};
  // When each reload is asked for, from the start, and whether it is granted.
  const struct {
    Clock::duration at;
    bool granted;
    std::size_t left_after;
  } steps[] = {
      {seconds{0}, true, 2},
      {seconds{1}, true, 1},
      {minutes{4}, true, 0},
      {minutes{5}, false, 0},                // the fourth within ten minutes
      {minutes{10} - seconds{1}, false, 0},  // the first still counts
      {minutes{10}, true, 0},                // the first has aged out, and this takes its place
      {minutes{10} + seconds{30}, true, 0},  // the second has too
      {minutes{13}, false, 0},               // the third (at 4 min) still counts
      {minutes{14}, true, 0},
      {minutes{40}, true, 2},  // a long quiet spell: all but this one back
  };
  for (const auto& step : steps) {
    EXPECT_EQ(budget.take(kStart + step.at), step.granted)
        << std::chrono::duration_cast<seconds>(step.at).count() << " s";
    EXPECT_EQ(budget.left(kStart + step.at), step.left_after)
        << std::chrono::duration_cast<seconds>(step.at).count() << " s";
  }
}

TEST(ReloadBudget, ARefusalTakesNothing) {
  ReloadBudget budget{1, minutes{10}};
  ASSERT_TRUE(budget.take(kStart));
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(budget.take(kStart + seconds{i}));
  // Had the refusals counted, the page would wait ten minutes from the last.
  EXPECT_TRUE(budget.take(kStart + minutes{10}));
}

TEST(ReloadBudget, NoneAtAllGrantsNothing) {
  ReloadBudget budget{0, minutes{10}};
  EXPECT_EQ(budget.left(kStart), 0u);
  EXPECT_FALSE(budget.take(kStart));
}

}  // namespace
}  // namespace pelt::shell
