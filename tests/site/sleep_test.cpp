/*
 * Checks how a hidden page is put to sleep to free its processes, and how it comes back where it
 * was. After the chosen time hidden, `SiteSleep` asks the page about unsaved work, then for its
 * place, then for a picture, and then ends the processes; showing the window loads the address
 * again and the next commit scrolls back. The fake stores the callback of a question in a field
 * and the tests call it, so they decide what the page answers and when. Time moves only through
 * `fake.advance`. The second fixture uses the same steps for the memory ceiling, where the page is
 * loaded again at once.
 */
#include "site/sleep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "browser/download_service.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"
#include "site/session.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using namespace std::chrono_literals;
using platform::PagePlace;
using shell::kSiteView;
using testing::FakePlatform;

constexpr auto kAddress = "http://127.0.0.1:8765/app";
// Differs from `kAddress` only in its fragment, so a test can tell the place the page reported
// from the address last committed.
constexpr auto kDeeper = "http://127.0.0.1:8765/app#/inbox/42";

TEST(SleepSettingsOf, MinutesAndMebibytes) {
  settings::Config config = settings::default_config();
  // Zero is the default for both settings and means never: no sleep and no ceiling.
  EXPECT_EQ(sleep_settings(config).after, 0ms);
  EXPECT_EQ(sleep_settings(config).memory_limit, 0u);
  config.sleep_when_hidden = 15;
  config.memory_limit_mb = 800;
  EXPECT_EQ(sleep_settings(config).after, 15min);
  EXPECT_EQ(sleep_settings(config).memory_limit, 800ull * 1024 * 1024);
  config.memory_limit_mb = settings::kMaxMemoryLimitMb;
  // The largest setting comes to 2^40 bytes, which a 32-bit product would wrap to 0, so the
  // multiplication has to be done in 64 bits.
  EXPECT_EQ(sleep_settings(config).memory_limit, 1ull << 40);
}

TEST(ScrollBackScript, ScrollsToWholeNonNegativePixels) {
  // The fraction is dropped, so 1200.4 becomes 1200; a negative number and NaN both become 0.
  EXPECT_NE(scroll_back_script(0, 1200.4).find("window.scrollTo(0, 1200)"), std::string::npos);
  EXPECT_NE(scroll_back_script(-5, std::nan("")).find("window.scrollTo(0, 0)"), std::string::npos);
  // 1e300 fits no integer type, so it has to be limited before it is converted; the check looks
  // only at the first digit of the result.
  EXPECT_NE(scroll_back_script(1e300, 3).find("window.scrollTo(1"), std::string::npos);
}

// The site view and its sleep against the fake: the window hidden in the
// tray, the page's answers given by the test.
class SleepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.windows.show("main"));
    ASSERT_TRUE(p.tray.create({.id = "pelt"}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 40}}));
    // Must happen before `open_site`, so that the view's hooks are made with the sleep already in
    // the session.
    session.sleep = sleep;
    ASSERT_TRUE(open_site(p, session, "main", settings::check_site_url(kAddress).value(),
                          SiteChange::keep_page));
    // Reported by hand, as the engine would after loading. It gives the sleep an address to return
    // to when the page does not say where it is.
    hooks().navigation.committed(kAddress);
    sleep->configure({.after = 5min, .memory_limit = 0});
    fake.clear_log();
  }
  platform::WebViewHooks& hooks() { return fake.view(kSiteView)->options.hooks; }
  testing::FakeView& view() { return *fake.view(kSiteView); }
  std::size_t count(std::string_view entry) {
    return static_cast<std::size_t>(std::ranges::count(fake.log(), std::string{entry}));
  }
  void hide() {
    ASSERT_TRUE(p.windows.hide("main"));
    // Nothing connects the fake window to the sleep, so hiding takes both calls; hiding the window
    // alone would start no count.
    sleep->window_hidden();
  }
  void show() {
    ASSERT_TRUE(p.windows.show("main"));
    sleep->window_shown();
  }
  std::string tooltip() const {
    const auto states = fake.tray_states();
    // An empty text means that the tray was never updated, which the ceiling test relies on.
    return states.empty() ? "" : states.back().tooltip;
  }
  // The page answers each step of going to sleep.
  void page_lets_go(std::optional<PagePlace> place = PagePlace{kDeeper, 0, 900}) {
    ASSERT_TRUE(view().leave_check) << "the page was not asked about unsaved work";
    // The answers must come in this order, since one answer brings the next question.
    // `std::exchange` empties the field before the call, so a question asked during it is kept,
    // and an old one cannot pass for a new one. `false` means no unsaved work.
    std::exchange(view().leave_check, nullptr)(false);
    ASSERT_TRUE(view().place_asked) << "the page was not asked where it is";
    std::exchange(view().place_asked, nullptr)(std::move(place));
    ASSERT_TRUE(view().frame_asked) << "no picture of the page was taken";
    std::exchange(view().frame_asked, nullptr)(true);
  }

  testing::TempHome home;
  FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  // The badge takes its time from the fake, so it moves with `advance` like the rest.
  desktop::UnreadBadge badge{[this] { return fake.now(); }};
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
  // Declared after the session, which is why it is handed over in `SetUp` and not when the session
  // is built.
  std::shared_ptr<SiteSleep> sleep = std::make_shared<SiteSleep>(p, badge);
};

TEST_F(SleepTest, AfterTheChosenTimeHiddenThePageSleepsAndWakesWhereItWas) {
  hide();
  // One second short of the five minutes, to show that the limit is exact from both sides.
  fake.advance(5min - 1s);
  EXPECT_FALSE(view().leave_check) << "too early";
  fake.advance(1s);
  page_lets_go();
  EXPECT_EQ(view().processes_ended, 1);
  EXPECT_TRUE(view().last_frame) << "the page's last picture stays in its place";
  EXPECT_TRUE(sleep->asleep());
  EXPECT_EQ(tooltip(), "Pelt · 青舟 — 休眠中");

  fake.clear_log();
  show();
  // One load, at the address the page had (its own history included).
  EXPECT_EQ(count("view.navigate site"), 1u);
  // `kDeeper` was never committed before; it comes from the place the page gave on its way to
  // sleep.
  EXPECT_EQ(view().address, kDeeper);
  EXPECT_TRUE(view().last_frame) << "the picture stays until the new page has painted";
  EXPECT_FALSE(sleep->asleep());
  EXPECT_EQ(tooltip(), "Pelt · 青舟");
  // Scrolling waits for this commit, because before it there is no new page to scroll. 900 is the
  // height given by `page_lets_go`.
  hooks().navigation.committed(kDeeper);
  ASSERT_FALSE(view().scripts_run.empty());
  EXPECT_NE(view().scripts_run.back().find("window.scrollTo(0, 900)"), std::string::npos);
  // A later page of the site is not scrolled.
  const auto scripts = view().scripts_run.size();
  // The place is used up by the first commit, so a second one runs no script.
  hooks().navigation.committed(kAddress);
  EXPECT_EQ(view().scripts_run.size(), scripts);
}

TEST_F(SleepTest, TheBarIsToldWhenTheSiteSleepsAndWakes) {
  std::vector<bool> told;
  sleep->asleep_changed = [&told](bool asleep) { told.push_back(asleep); };
  hide();
  fake.advance(5min);
  auto check = std::exchange(view().leave_check, nullptr);
  check(false);
  std::exchange(view().place_asked, nullptr)(PagePlace{kAddress, 0, 0});
  EXPECT_TRUE(told.empty()) << "not before the site's page has gone";
  std::exchange(view().frame_asked, nullptr)(true);
  EXPECT_EQ(told, (std::vector<bool>{true}));
  show();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  // Showing a window whose page is already awake must not tell the bar a second time.
  show();
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(SleepTest, NeverWithoutAChosenTimeNorWhileShownOrMinimised) {
  sleep->configure({.after = 0ms, .memory_limit = 0});
  hide();
  fake.advance(24h);
  EXPECT_FALSE(view().leave_check);
  show();
  sleep->configure({.after = 5min, .memory_limit = 0});
  // Minimised is not hidden: no hide reaches the sleep.
  ASSERT_TRUE(p.windows.minimise("main"));
  fake.advance(1h);
  EXPECT_FALSE(view().leave_check);
  EXPECT_EQ(view().processes_ended, 0);
}

TEST_F(SleepTest, HiddenAgainCountsFromTheLastHide) {
  hide();
  fake.advance(4min);
  show();
  hide();
  // Eight minutes after the first hide but only four after the second, so nothing is asked until
  // one more minute has passed.
  fake.advance(4min);
  EXPECT_FALSE(view().leave_check) << "the first hide's time no longer counts";
  fake.advance(1min);
  EXPECT_TRUE(view().leave_check);
}

TEST_F(SleepTest, APageWithUnsavedWorkStaysAwakeAndIsAskedAgainLater) {
  hide();
  fake.advance(5min);
  ASSERT_TRUE(view().leave_check);
  // `true` means unsaved work and ends the attempt here: the place is not asked for, and the count
  // starts again from the beginning.
  std::exchange(view().leave_check, nullptr)(true);
  EXPECT_FALSE(view().place_asked);
  EXPECT_EQ(view().processes_ended, 0);
  EXPECT_FALSE(sleep->asleep());
  fake.advance(5min);
  ASSERT_TRUE(view().leave_check) << "asked again after another while";
  page_lets_go();
  EXPECT_TRUE(sleep->asleep());
}

TEST_F(SleepTest, AQuestionUnderWayCountsAsUnsavedWork) {
  // Leaves a question open in the view before the sleep wants to ask its own. The page must then
  // stay awake, as if it had unsaved work.
  ASSERT_TRUE(p.views.ask_to_leave(kSiteView, 2s, [](bool) {}));
  hide();
  fake.advance(5min);
  EXPECT_EQ(view().processes_ended, 0);
  EXPECT_FALSE(view().place_asked);
  EXPECT_FALSE(sleep->asleep());
}

// Shown at each step of going to sleep: the page stays as it is, with no
// load and no picture over it.
TEST_F(SleepTest, WakingWhileItGoesToSleepLeavesThePageAsItIs) {
  // Step 0 shows the window before the answer about unsaved work, step 1 before the place, step 2
  // before the picture. The callback is taken out first, so its answer arrives after the page was
  // woken. The same view goes through all three rounds, so an attempt broken off must leave
  // nothing behind for the next.
  for (int step = 0; step < 3; ++step) {
    hide();
    fake.advance(5min);
    ASSERT_TRUE(view().leave_check);
    auto leave_check = std::exchange(view().leave_check, nullptr);
    if (step == 0)
      show();
    leave_check(false);
    if (step >= 1) {
      auto place = std::exchange(view().place_asked, nullptr);
      ASSERT_TRUE(place);
      if (step == 1)
        show();
      place(PagePlace{kAddress, 0, 0});
    }
    if (step == 2) {
      auto frame = std::exchange(view().frame_asked, nullptr);
      ASSERT_TRUE(frame);
      show();
      // The picture does arrive, too late to be wanted, and has to be taken away or it would cover
      // a page that is awake.
      frame(true);
    }
    EXPECT_FALSE(view().place_asked) << step;
    EXPECT_FALSE(view().frame_asked) << step;
    EXPECT_FALSE(view().last_frame) << step;
    EXPECT_EQ(view().processes_ended, 0) << step;
    EXPECT_EQ(count("view.navigate site"), 0u) << step;
    EXPECT_FALSE(sleep->asleep()) << step;
  }
}

// The shortcut pressed ten times fast, asleep: one load, and the window
// ends as the last press left it.
TEST_F(SleepTest, TenPressesWhileAsleepLoadThePageOnce) {
  hide();
  fake.advance(5min);
  page_lets_go();
  ASSERT_TRUE(sleep->asleep());
  fake.clear_log();
  // Press 0 shows the window and loads the page; the later ones find it awake, so they load
  // nothing. Press 9 is odd and hides the window.
  for (int press = 0; press < 10; ++press) {
    if (press % 2 == 0)
      show();
    else
      hide();
  }
  EXPECT_EQ(count("view.navigate site"), 1u);
  EXPECT_FALSE(sleep->asleep());
  EXPECT_FALSE(fake.window("main")->visible) << "the tenth press hid it";
  // Hidden by the last press, it sleeps again after the whole time.
  fake.advance(5min);
  EXPECT_TRUE(view().leave_check);
}

TEST_F(SleepTest, APageThatDoesNotSayWhereItIsSleepsAtItsCommittedAddress) {
  hide();
  fake.advance(5min);
  std::exchange(view().leave_check, nullptr)(false);
  ASSERT_TRUE(view().place_asked);
  // The question about the place is left unanswered; after `kSleepPatience` the sleep goes on to
  // the picture without it.
  fake.advance(kSleepPatience);
  ASSERT_TRUE(view().frame_asked);
  std::exchange(view().frame_asked, nullptr)(false);
  EXPECT_TRUE(sleep->asleep());
  // Its late answer changes nothing.
  std::exchange(view().place_asked, nullptr)(PagePlace{kDeeper, 0, 50});
  show();
  EXPECT_EQ(view().address, kAddress);
  const auto scripts = view().scripts_run.size();
  hooks().navigation.committed(kAddress);
  EXPECT_EQ(view().scripts_run.size(), scripts) << "nothing to scroll back";
}

TEST_F(SleepTest, AnEngineThatGivesNoPictureInTimeSleepsThePageWithoutOne) {
  hide();
  fake.advance(5min);
  std::exchange(view().leave_check, nullptr)(false);
  std::exchange(view().place_asked, nullptr)(PagePlace{kAddress, 0, 0});
  ASSERT_TRUE(view().frame_asked);
  // The processes are ended even though the engine never answered, so one that cannot give a
  // picture does not keep the page awake.
  fake.advance(kSleepPatience);
  EXPECT_TRUE(sleep->asleep());
  EXPECT_EQ(view().processes_ended, 1);
  show();
  // The picture that comes after all, over the page loading again, goes.
  std::exchange(view().frame_asked, nullptr)(true);
  EXPECT_FALSE(view().last_frame);
}

TEST_F(SleepTest, AnotherAddressSavedWhileAsleepWakesIt) {
  hide();
  fake.advance(5min);
  page_lets_go();
  ASSERT_TRUE(sleep->asleep());
  // A commit while asleep means that the view has a page again. The sleep forgets the place it
  // kept, and showing the window loads nothing over the new page.
  hooks().navigation.committed("http://127.0.0.1:8765/other");
  EXPECT_FALSE(sleep->asleep());
  EXPECT_EQ(tooltip(), "Pelt · 青舟");
  fake.clear_log();
  show();
  EXPECT_EQ(count("view.navigate site"), 0u);
}

TEST_F(SleepTest, TheSiteClearedWhileAsleepForgetsIt) {
  hide();
  fake.advance(5min);
  page_lets_go();
  sleep->site_closed();
  EXPECT_FALSE(sleep->asleep());
  fake.clear_log();
  // The place of the cleared site must be forgotten too, or showing the window would load it
  // again.
  show();
  EXPECT_EQ(count("view.navigate site"), 0u);
}

TEST_F(SleepTest, TheCountStaysAsLastShownWhileAsleep) {
  badge.show_count(p, {3, false});
  hide();
  fake.advance(5min);
  page_lets_go();
  // The unread count stays in front of the note about sleep; the badge and the launcher keep their
  // 3 as well.
  EXPECT_EQ(tooltip(), "Pelt · 青舟 — 3 条未读 · 休眠中");
  EXPECT_EQ(fake.tray_states().back().badge, "3");
  EXPECT_EQ(fake.launcher_counts().back(), 3);
}

// The memory ceiling: looked at while hidden only, a page above it is put
// down and loaded again at once, where it was, at most once an hour.
class CeilingTest : public SleepTest {
 protected:
  void SetUp() override {
    SleepTest::SetUp();
    // Replaces the five minutes set by the base fixture: with `after` at zero, only the memory can
    // start the steps. `500ull << 20` is 500 MiB in bytes, and memory is looked at once a minute.
    sleep->configure({.after = 0ms, .memory_limit = 500ull << 20, .memory_every = 1min});
  }
};

TEST_F(CeilingTest, AProcessAboveTheCeilingWhileHiddenIsReloadedQuietlyOnceAnHour) {
  // Above the ceiling from the start, so the ten quiet minutes that follow are due to the window
  // being shown, not to the memory.
  view().memory = 600ull << 20;
  fake.advance(10min);
  EXPECT_FALSE(view().leave_check) << "never while shown";
  hide();
  view().memory = 400ull << 20;
  fake.advance(1min);
  EXPECT_FALSE(view().leave_check) << "below the ceiling";
  view().memory = 600ull << 20;
  fake.advance(1min);
  page_lets_go(PagePlace{kDeeper, 0, 300});
  EXPECT_EQ(view().processes_ended, 1);
  // Nobody has shown the window here: the reload follows the end of the processes directly, and so
  // the page does not count as asleep.
  EXPECT_EQ(view().address, kDeeper) << "loaded again at once";
  EXPECT_FALSE(sleep->asleep());
  EXPECT_EQ(tooltip(), "") << "the tray says nothing of it";
  hooks().navigation.committed(kDeeper);
  EXPECT_NE(view().scripts_run.back().find("window.scrollTo(0, 300)"), std::string::npos);

  // Still above it: not again within the hour.
  fake.advance(59min);
  EXPECT_FALSE(view().leave_check);
  // 59 and 2 minutes make 61 since the reload, so the hour has passed and the next look at the
  // memory may act.
  fake.advance(2min);
  ASSERT_TRUE(view().leave_check);
  page_lets_go();
  EXPECT_EQ(view().processes_ended, 2);
}

TEST_F(CeilingTest, AProcessThatCannotBeReadIsLeftAlone) {
  hide();
  // No memory was set in the fake, and ten looks go by. A missing reading must not be taken for
  // one above the ceiling.
  fake.advance(10min);
  EXPECT_FALSE(view().leave_check);
  EXPECT_EQ(view().processes_ended, 0);
}

}  // namespace
}  // namespace pelt::site
