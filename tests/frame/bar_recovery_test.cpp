/*
 * Checks what happens to the window's bar when its page's process ends: a drawn bar stands in, the
 * page loads afresh, and the find bar or dialog that was up returns. The tests fire the
 * termination hook that BarRecovery gave the shell page, then read the views and the call log of
 * the fake platform. Reloads are bounded over time, and past the bound the bar stays drawn.
 * Sleeping ends the process on purpose and is kept out of that bound.
 */
#include "frame/bar_recovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/overlay.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::frame {
namespace {

using namespace std::chrono_literals;
using platform::ProcessEnd;
using shell::kShellView;
using testing::FakePlatform;

class BarRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.windows.show("main"));
    fake.window("main")->position = {100, 50};
    // The recovery's hooks go in as the page is created; end_page later fires the copy kept in the
    // view's options.
    ASSERT_TRUE(shell::create_shell_page(p, 1s, {}, bar->hooks()));
    ASSERT_TRUE(
        p.views.create({.label = "site", .window = "main", .address = "https://a.example/"}));
    ASSERT_TRUE(shell::layout_views(p, "main", full_screen));
    ASSERT_TRUE(p.views.reveal(kShellView));
    // Reads the fixture's look at each call, so a test that changes look.theme afterwards is seen
    // at the next end.
    bar->look = [this] { return look; };
    fake.clear_log();
  }
  // Running the posted tasks here means that recovery work put off by the hook is done before the
  // test looks at the result.
  void end_page() {
    fake.view(kShellView)->options.hooks.process.terminated(ProcessEnd::crashed);
    fake.run_posted();
  }
  std::size_t count(std::string_view entry) {
    return static_cast<std::size_t>(std::ranges::count(fake.log(), std::string{entry}));
  }
  const std::vector<std::string>& scripts() { return fake.view(kShellView)->scripts_run; }

  // Built in this order: dialogs takes full_screen, and bar takes p and dialogs, so each has to
  // stand after what it uses.
  FakePlatform fake;
  platform::Platform p = fake.platform();
  shell::FullScreen full_screen;
  Dialogs dialogs{full_screen};
  std::shared_ptr<BarRecovery> bar = std::make_shared<BarRecovery>(p, dialogs);
  shell::Look look{.title = "Inbox (3)", .theme = "dark", .icon = "data:image/svg+xml,<svg/>"};
};

TEST_F(BarRecoveryTest, TheDrawnBarStandsInAtOnceAndThePageLoadsAfresh) {
  end_page();
  const auto& view = *fake.view(kShellView);
  ASSERT_TRUE(view.stand_in);
  EXPECT_EQ(view.stand_in->title, "Inbox (3)");
  EXPECT_EQ(view.stand_in->theme, platform::FrameTheme::dark);
  EXPECT_EQ(view.stand_in->icon, "data:image/svg+xml,<svg/>");
  EXPECT_TRUE(view.stand_in->settings_button) << "beside a website";
  EXPECT_EQ(view.stand_in->at_most, 0ms) << "until the new page has painted";
  EXPECT_EQ(view.address, "pelt://app.pelt.localhost/index.html");
  // Comparing the whole log fixes the order too: the drawn bar is up before the page starts to
  // load, and no other call is made.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.stand_in shell", "view.navigate shell"}));
  EXPECT_FALSE(bar->given_up());
  // The page paints: the drawn bar goes.
  ASSERT_TRUE(p.views.reveal(kShellView));
  EXPECT_FALSE(fake.view(kShellView)->stand_in);
}

TEST_F(BarRecoveryTest, ASiteWithoutAThemeOfItsOwnKeepsTheBarsLastTheme) {
  look.theme = "";
  const std::pair<std::vector<std::string>, platform::FrameTheme> cases[] = {
      {{}, platform::FrameTheme::light},
      {{"dark"}, platform::FrameTheme::dark},
      {{"dark", "light"}, platform::FrameTheme::light},
      {{"dark", "Dark", "auto"}, platform::FrameTheme::dark},  // only the two words count
  };
  for (const auto& [shown, theme] : cases) {
    // A new object for each case, so that neither a remembered theme nor a spent reload reaches
    // the next one. In the last case "Dark" and "auto" are passed over and the earlier "dark"
    // still holds.
    auto fresh = std::make_shared<BarRecovery>(p, dialogs);
    fresh->look = [this] { return look; };
    for (const auto& word : shown) fresh->theme_shown(word);
    // Takes the place of the fixture bar's hooks, so end_page now reaches this case's object.
    fake.view(kShellView)->options.hooks.process = fresh->hooks();
    end_page();
    ASSERT_TRUE(fake.view(kShellView)->stand_in);
    EXPECT_EQ(fake.view(kShellView)->stand_in->theme, theme) << shown.size();
  }
}

TEST_F(BarRecoveryTest, TheFindBarComesBackWithItsText) {
  bar->find_shown("needle");
  end_page();
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0], R"(window.resumeFind?.("needle"))");

  bar->find_shown(std::nullopt);  // closed
  end_page();
  // The list of run scripts keeps the first end's entry, so a size still at 1 means the second end
  // added nothing.
  EXPECT_EQ(scripts().size(), 1u) << "a closed find bar stays closed";
}

TEST_F(BarRecoveryTest, TheDialogThatWasUpComesBackWithTheSameRequest) {
  ASSERT_TRUE(show_overlay(p, dialogs, {"confirm", "dark", std::nullopt}));
  // The request is the view's first start script, so equal text after the end means the dialog
  // asks for the same thing.
  const std::string request = fake.view("overlay")->options.scripts.at(0).source;
  fake.clear_log();
  end_page();
  ASSERT_NE(fake.view("overlay"), nullptr);
  EXPECT_EQ(fake.view("overlay")->options.scripts.at(0).source, request);
  const auto log = fake.log();
  // Gives the position of the first match; an entry that is not in the log gives the log's size.
  const auto at = [&](std::string_view entry) {
    return std::ranges::find(log, std::string{entry}) - log.begin();
  };
  // The bar's page is on its way first, so the dialog's shares its process.
  EXPECT_LT(at("view.navigate shell"), at("view.create overlay"));
  EXPECT_EQ(log.back(), "view.focus overlay");

  // Without a dialog up, none comes.
  ASSERT_TRUE(dismiss_overlay(p, dialogs));
  fake.clear_log();
  end_page();
  EXPECT_EQ(count("view.create overlay"), 0u);
}

TEST_F(BarRecoveryTest, APageThatKeepsEndingStaysDrawn) {
  // Reloads happen at minutes 0, 1 and 2. The log is not cleared in between, so the count grows
  // with i.
  for (int i = 1; i <= 3; ++i) {
    end_page();
    EXPECT_EQ(count("view.navigate shell"), static_cast<std::size_t>(i));
    fake.advance(1min);
  }
  // Put up before the fourth end, at minute 3, so that giving up also has a dialog to take down
  // and a disabled main window to free.
  ASSERT_TRUE(show_overlay(p, dialogs, {"settings", std::nullopt, std::nullopt}));
  fake.clear_log();
  end_page();
  EXPECT_EQ(count("view.navigate shell"), 0u) << "no loop";
  EXPECT_TRUE(fake.view(kShellView)->stand_in) << "the drawn bar stays, and works";
  EXPECT_TRUE(bar->given_up());
  // The dialog's page went with the bar's: the window is the user's again.
  EXPECT_FALSE(fake.window("overlay")->visible);
  EXPECT_TRUE(fake.window("main")->enabled);

  // Ten minutes after the first reload, it may come back once more.
  fake.advance(7min);
  // Now at minute 3 + 7 = 10: the reload of minute 0 no longer counts, which leaves two and room
  // for one more.
  end_page();
  EXPECT_EQ(count("view.navigate shell"), 1u);
  EXPECT_FALSE(bar->given_up());
}

// Asleep with the site: drawn, its process ended, and its end taken for
// what it is, not a crash; woken, loaded afresh under the drawn bar, without
// spending the bound on ends.
TEST_F(BarRecoveryTest, SleepsWithTheSiteDrawnAndWakesAfreshOutsideTheBound) {
  // Two nights more than the bound allows reloads, so a wake that counted as one would give up
  // before the loop is over.
  for (std::size_t night = 0; night < kBarReloads + 2; ++night) {
    fake.clear_log();
    bar->sleep();
    bar->sleep();  // once is enough
    EXPECT_TRUE(bar->asleep());
    const auto& view = *fake.view(kShellView);
    ASSERT_TRUE(view.stand_in) << night;
    EXPECT_EQ(view.stand_in->title, "Inbox (3)");
    EXPECT_EQ(view.stand_in->at_most, 0ms);
    // One more per night although sleep is called twice: the second call ends no process.
    EXPECT_EQ(view.processes_ended, static_cast<int>(night + 1));
    end_page();  // the engine tells of the end it was asked for
    EXPECT_EQ(count("view.navigate shell"), 0u) << "asleep, it stays drawn";
    bar->wake();
    bar->wake();
    EXPECT_FALSE(bar->asleep());
    EXPECT_EQ(count("view.navigate shell"), 1u) << night;
    EXPECT_FALSE(bar->given_up()) << night;
    ASSERT_TRUE(p.views.reveal(kShellView));
  }
  // The bound is whole for a real end afterwards.
  end_page();
  EXPECT_FALSE(bar->given_up());
}

TEST_F(BarRecoveryTest, ABarLeftDrawnDoesNotSleep) {
  // One end more than the bound, with the clock standing still, so all of them fall within the
  // same span.
  for (std::size_t end = 0; end <= kBarReloads; ++end) end_page();
  ASSERT_TRUE(bar->given_up());
  const int ended = fake.view(kShellView)->processes_ended;
  bar->sleep();
  EXPECT_FALSE(bar->asleep());
  EXPECT_EQ(fake.view(kShellView)->processes_ended, ended);
}

}  // namespace
}  // namespace pelt::frame
