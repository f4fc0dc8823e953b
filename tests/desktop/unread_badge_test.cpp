/*
 * Follows an unread count from the page title or the page itself to the tray badge, its tooltip,
 * the launcher count and the request for attention. UnreadBadge shows a first change at once and
 * holds later ones until kBadgeInterval has passed, so the tests advance the fake clock between
 * changes they want to see separately. The fake keeps each tray state and launcher count in order,
 * and most checks read those lists.
 */
#include "desktop/unread_badge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/labels.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::handle_of;

TEST(BadgeText, FitsAFewCharacters) {
  // The badge stops at 99, while the tooltip keeps the full number: 100 gives "99+" beside "100".
  // The second field marks a count as a lower bound and adds the plus, so 99 with it also reads
  // "99+". A flag without a number becomes a dot.
  const struct {
    Count count;
    std::string badge;
    std::string tooltip;
  } cases[] = {
      {{0, false}, "", "Pelt · 青舟"},
      {{3, false}, "3", "Pelt · 青舟 — 3 条未读"},
      {{99, false}, "99", "Pelt · 青舟 — 99 条未读"},
      {{100, false}, "99+", "Pelt · 青舟 — 100 条未读"},
      {{5, true}, "5+", "Pelt · 青舟 — 5+ 条未读"},
      {{99, true}, "99+", "Pelt · 青舟 — 99+ 条未读"},
      {{999'999, true}, "99+", "Pelt · 青舟 — 999999+ 条未读"},
      {{.flag = true}, "•", "Pelt · 青舟 — 有新消息"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(badge_text(c.count), c.badge) << c.count.count;
    EXPECT_EQ(tooltip_text(c.count), c.tooltip) << c.count.count;
  }
}

// The sleeping note follows a dash when it stands alone and a middle dot when a count or message
// note comes before it.
TEST(TooltipText, SaysTheSiteSleepsAfterItsCount) {
  EXPECT_EQ(tooltip_text({}, true), "Pelt · 青舟 — 休眠中");
  EXPECT_EQ(tooltip_text({3, false}, true), "Pelt · 青舟 — 3 条未读 · 休眠中");
  EXPECT_EQ(tooltip_text({.flag = true}, true), "Pelt · 青舟 — 有新消息 · 休眠中");
}

// Starts with the main window shown and focused and the tray in place, so a rising count asks for
// no attention unless a test hides the window or moves the focus.
class Badge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = std::string{shell::kMainWindow}}));
    ASSERT_TRUE(p.windows.show(shell::kMainWindow));
    ASSERT_TRUE(p.windows.focus(shell::kMainWindow));
    ASSERT_TRUE(p.tray.create({.id = "pelt"}));
    // Drops what the setup itself recorded, so the tests count only what the badge sends.
    fake.clear_log();
  }

  std::vector<std::string> badges() const {
    std::vector<std::string> shown;
    for (const auto& state : fake.tray_states()) shown.push_back(state.badge);
    return shown;
  }
  bool urgent() { return fake.window(shell::kMainWindow)->urgent; }
  // Reads the latest tray state; with none recorded there is no attention.
  bool tray_attention() const {
    const auto states = fake.tray_states();
    return !states.empty() && states.back().attention;
  }

  FakePlatform fake;
  platform::Platform p = fake.platform();
  // The badge takes its time from the fake, so intervals pass only through advance().
  UnreadBadge badge{[this] { return fake.now(); }};
};

TEST_F(Badge, ShowsTheCountOnTheTrayAndTheLauncherAndTakesItOffAgain) {
  badge.show_count(p, {3, false});
  badge.show_count(p, {3, false});  // the same title again changes nothing
  ASSERT_EQ(fake.tray_states().size(), 1u);
  EXPECT_EQ(fake.tray_states()[0].tooltip, "Pelt · 青舟 — 3 条未读");
  EXPECT_EQ(fake.tray_states()[0].badge, "3");
  EXPECT_EQ(fake.launcher_counts(), (std::vector<std::int64_t>{3}));

  // With the interval over, the next change goes out at once, and no further advance is needed
  // before the checks.
  fake.advance(kBadgeInterval);
  badge.show_count(p, {});
  ASSERT_EQ(fake.tray_states().size(), 2u);
  EXPECT_EQ(fake.tray_states()[1].tooltip, "Pelt · 青舟");
  EXPECT_EQ(fake.tray_states()[1].badge, "");
  // Going to none sends an explicit 0, which takes the launcher's number off.
  EXPECT_EQ(fake.launcher_counts(), (std::vector<std::int64_t>{3, 0}));
}

TEST_F(Badge, ATitleChangingAHundredTimesASecondIsFollowedAtABoundedRate) {
  for (std::uint32_t i = 1; i <= 100; ++i) {
    badge.show_count(p, {i, false});
    // A hundred steps of 10 ms make the one second the bound below is worked out for.
    fake.advance(10ms);
  }
  fake.advance(kBadgeInterval);
  // One second of changes: the first at once, then one per interval.
  const auto counts = fake.launcher_counts();
  // One update at once, one per full interval in the second, and one for the last held change. An
  // interval of 250 ms, for example, would allow 1 + 4 + 1 = 6.
  EXPECT_LE(counts.size(), 1u + 1000ms / kBadgeInterval + 1);
  EXPECT_EQ(badges().size(), counts.size());
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.front(), 1);
  // The newest value must win even though most between were skipped.
  EXPECT_EQ(counts.back(), 100);
  EXPECT_EQ(badges().back(), "99+");
  // No timer may be left running once the last value is out.
  EXPECT_EQ(fake.delayed(), 0u);
}

TEST_F(Badge, AChangeUndoneWithinTheIntervalSendsNothing) {
  badge.show_count(p, {3, false});
  // 3 went out at once and 4 is held. Back at 3 before the interval ends, the held value equals
  // the shown one, so nothing is sent.
  badge.show_count(p, {4, false});
  badge.show_count(p, {3, false});
  fake.advance(kBadgeInterval);
  EXPECT_EQ(fake.launcher_counts(), (std::vector<std::int64_t>{3}));
}

TEST_F(Badge, ARisingCountAsksForAttentionOnlyWhenTheWindowIsOutOfSight) {
  const struct {
    const char* name;
    std::function<void(FakePlatform&, platform::Platform&)> arrange;
    bool attention;
  } cases[] = {
      {"in front", [](FakePlatform&, platform::Platform&) {}, false},
      {"hidden",
       [](FakePlatform&, platform::Platform& p) { (void)p.windows.hide(shell::kMainWindow); },
       true},
      {"minimised",
       [](FakePlatform&, platform::Platform& p) { (void)p.windows.minimise(shell::kMainWindow); },
       true},
      {"behind another window",
       [](FakePlatform& f, platform::Platform&) { f.set_active_handle(handle_of("other")); }, true},
  };
  for (const auto& c : cases) {
    // A new fake and badge for each case, because an earlier count or attention would change what
    // counts as a rise.
    FakePlatform f;
    auto q = f.platform();
    ASSERT_TRUE(q.windows.create({.label = std::string{shell::kMainWindow}}));
    ASSERT_TRUE(q.windows.show(shell::kMainWindow));
    ASSERT_TRUE(q.windows.focus(shell::kMainWindow));
    ASSERT_TRUE(q.tray.create({.id = "pelt"}));
    UnreadBadge b{[&f] { return f.now(); }};
    // Must come before the count, since the window's state at the rise decides.
    c.arrange(f, q);
    b.show_count(q, {2, false});
    EXPECT_EQ(f.window(shell::kMainWindow)->urgent, c.attention) << c.name;
    EXPECT_EQ(f.tray_states().back().attention, c.attention) << c.name;
  }
}

TEST_F(Badge, AttentionClearsWhenTheWindowComesBack) {
  fake.set_active_handle(handle_of("other"));
  badge.show_count(p, {1, false});
  ASSERT_TRUE(urgent());
  ASSERT_TRUE(tray_attention());
  // Clears both the window's urgency and the tray's attention, without waiting for the interval.
  badge.window_back(p);
  EXPECT_FALSE(urgent());
  EXPECT_FALSE(tray_attention());
  EXPECT_EQ(fake.tray_states().back().badge, "1");  // the count itself stays
}

TEST_F(Badge, AttentionClearsWhenTheCountGoesToNone) {
  (void)p.windows.hide(shell::kMainWindow);
  badge.show_count(p, {1, false});
  ASSERT_TRUE(urgent());
  fake.advance(kBadgeInterval);
  badge.show_count(p, {});
  EXPECT_FALSE(urgent());
  EXPECT_FALSE(tray_attention());
}

TEST_F(Badge, AFallingCountAsksForNoAttention) {
  badge.show_count(p, {5, false});
  fake.advance(kBadgeInterval);
  (void)p.windows.hide(shell::kMainWindow);
  // The window is hidden, so a rise would ask for attention; going from 5 to 4 must not.
  badge.show_count(p, {4, false});
  fake.advance(kBadgeInterval);
  EXPECT_FALSE(urgent());
  EXPECT_FALSE(tray_attention());
  EXPECT_EQ(badges(), (std::vector<std::string>{"5", "4"}));
}

TEST_F(Badge, ThePagesOwnBadgeWinsOverTheTitleUntilThePageGoes) {
  badge.show_count(p, {3, false});
  fake.advance(kBadgeInterval);
  badge.show_page_count(p, {7, false});
  fake.advance(kBadgeInterval);
  badge.show_count(p, {4, false});  // the title goes on changing underneath
  fake.advance(kBadgeInterval);
  badge.show_page_count(p, {});  // cleared by the page: none, though the title says 4
  fake.advance(kBadgeInterval);
  badge.page_gone(p);
  fake.advance(kBadgeInterval);
  badge.page_gone(p);  // twice changes nothing
  // The title's 3, then the page's 7. The title's 4 is remembered but not sent, the page's
  // clearing gives 0, and only when the page goes does the 4 appear.
  EXPECT_EQ(fake.launcher_counts(), (std::vector<std::int64_t>{3, 7, 0, 4}));
  EXPECT_EQ(badges(), (std::vector<std::string>{"3", "7", "", "4"}));
}

TEST_F(Badge, AMarkIsMoreThanNothingAndLessThanAnyCount) {
  (void)p.windows.hide(shell::kMainWindow);
  badge.show_page_count(p, {.flag = true});
  EXPECT_TRUE(urgent());
  // Takes the attention off, so the next check sees only what the next count asks for.
  badge.window_back(p);
  fake.advance(kBadgeInterval);
  badge.show_page_count(p, {2, false});
  EXPECT_TRUE(urgent()) << "a number after a mark is a rise";
  badge.window_back(p);
  fake.advance(kBadgeInterval);
  badge.show_page_count(p, {.flag = true});
  EXPECT_FALSE(urgent()) << "a mark after a number is a fall";
  // Each window_back sends the same badge again without attention, hence the pairs. The launcher
  // takes only numbers, so a mark reaches it as 0.
  EXPECT_EQ(badges(), (std::vector<std::string>{"•", "•", "2", "2", "•"}));
  EXPECT_EQ(fake.launcher_counts(), (std::vector<std::int64_t>{0, 2, 0}));
}

// Asleep, the count and badge stay as last shown and only the tooltip
// changes; awake again, it says the count alone.
TEST_F(Badge, SleepKeepsTheCountAndSaysSoInTheTooltip) {
  badge.show_count(p, {4, false});
  // Goes out straight away although the interval since the count has not passed.
  badge.set_asleep(p, true);
  badge.set_asleep(p, true);  // once is enough
  ASSERT_EQ(fake.tray_states().size(), 2u);
  EXPECT_EQ(fake.tray_states()[1].tooltip, "Pelt · 青舟 — 4 条未读 · 休眠中");
  EXPECT_EQ(fake.tray_states()[1].badge, "4");
  EXPECT_EQ(fake.launcher_counts(), (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(badge.asleep());
  badge.set_asleep(p, false);
  ASSERT_EQ(fake.tray_states().size(), 3u);
  EXPECT_EQ(fake.tray_states()[2].tooltip, "Pelt · 青舟 — 4 条未读");
}

}  // namespace
}  // namespace pelt::desktop
