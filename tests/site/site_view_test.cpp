/*
 * Checks how the website's view is opened beside the program's bar, where it may navigate, and
 * what its hooks do with downloads and new windows. `open_site` runs against the fake platform,
 * whose log gives the order of the calls and whose views keep the options they were created with.
 * The window and the shell view must exist first, since opening the site also resizes the shell
 * view. Two tests start the fake's UI thread and open the site from other threads, to check that
 * the work is done in one piece there. The navigation table needs no view and calls the policy
 * directly.
 */
#include "site/site_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/look.hpp"
#include "site/metadata.hpp"
#include "site/scripts.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using base::LogicalRect;
using testing::FakePlatform;

class SiteView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    // The shell view covers the whole window to begin with, so a test can see that opening the
    // site shrinks it to the bar.
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
  }
  // Runs the text through the settings' own check; `value()` stops the test if the address is
  // refused.
  url::Url url(const char* text) { return settings::check_site_url(text).value(); }

  FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  // Is given the four objects above, so it has to be declared after them, and is destroyed before
  // them.
  SiteSession session{downloads, full_screen, badge, save_failures};
};

TEST_F(SiteView, TheFirstOpenCreatesTheViewBelowTheBarThenLaysOutAndFocuses) {
  fake.clear_log();
  ASSERT_TRUE(open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page));

  const auto& view = *fake.view(shell::kSiteView);
  EXPECT_EQ(view.options.window, "main");
  EXPECT_EQ(view.options.address, "https://example.com/");
  // The bar takes the top 40 of the window's 700, which leaves 660 for the site, starting at 40.
  EXPECT_EQ(view.options.bounds, (LogicalRect{0, 40, 1040, 660}));
  EXPECT_FALSE(view.options.program_page);
  ASSERT_EQ(view.options.scripts.size(), 2u);
  EXPECT_EQ(view.options.scripts[0].source, link_script());
  EXPECT_EQ(view.options.scripts[0].frames, platform::ScriptFrames::all_frames);
  // The page's own badge calls, in its top frame only.
  EXPECT_EQ(view.options.scripts[1].source, badge_script());
  EXPECT_EQ(view.options.scripts[1].frames, platform::ScriptFrames::top_only);
  // The metadata watch runs in a script world of its own, out of the page's reach.
  ASSERT_TRUE(view.options.world_script);
  EXPECT_EQ(view.options.world_script->world, kProbeWorld);
  EXPECT_EQ(view.options.world_script->source, watch_script());
  // The comparison with `kProbeWorld` would also pass if that constant were empty; this rules it
  // out.
  EXPECT_NE(view.options.world_script->world, "");
  EXPECT_TRUE(view.options.hooks.metadata.world_message);
  EXPECT_TRUE(view.options.hooks.metadata.app_badge);
  EXPECT_EQ(fake.view(shell::kShellView)->bounds, (LogicalRect{0, 0, 1040, 40}));
  // The view is created with its bounds already right, then both views are laid out, and focus
  // comes last, once the view is in place.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.create site", "view.set_bounds shell",
                                                  "view.set_bounds site", "view.focus site"}));
}

TEST_F(SiteView, AWindowNoTallerThanTheBarStillGetsAViewOfHeightOne) {
  fake.window("main")->size = {800, 40};
  ASSERT_TRUE(open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page));
  // 40 minus the bar's 40 would leave a height of 0, so the height is held at 1.
  EXPECT_EQ(fake.view(shell::kSiteView)->options.bounds, (LogicalRect{0, 40, 800, 1}));
}

TEST_F(SiteView, ASiteRememberedDarkStartsOnTheDarkBackgroundOnlyAtItsOwnAddress) {
  // A missing theme counts as not dark, and then no first background is set at all rather than a
  // light one.
  const struct {
    const char* remembered_site;
    const char* theme;
    bool dark_background;
  } cases[] = {
      {"https://example.com/", "dark", true},
      {"https://example.com/", "light", false},
      {"https://example.com/", "", false},
      {"https://other.example/", "dark", false},  // another site's look is never used
  };
  for (const auto& c : cases) {
    // A row needs a platform and a session of its own: the first background is among the options
    // given when the view is created, so a view left from the row before would hide the result,
    // and a remembered look would carry over.
    FakePlatform fresh;
    platform::Platform q = fresh.platform();
    browser::DownloadService fresh_downloads{q};
    SiteSession fresh_session{fresh_downloads, full_screen, badge, save_failures};
    ASSERT_TRUE(q.windows.create({.label = "main", .size = {1040, 700}}));
    // The look is remembered under the address with its final slash, which is the form the opened
    // address takes as well.
    remember_look(fresh_session.snapshot, c.remembered_site, {.title = "Mail", .theme = c.theme});
    ASSERT_TRUE(
        open_site(q, fresh_session, "main", url("https://example.com"), SiteChange::keep_page));
    const auto& background = fresh.view(shell::kSiteView)->options.first_background;
    EXPECT_EQ(background.has_value(), c.dark_background) << c.remembered_site << " " << c.theme;
    if (c.dark_background) {
      EXPECT_EQ(*background, shell::kDarkSiteBackground);
    }
  }
}

TEST_F(SiteView, AnExistingViewMovesOnlyWhenTheAddressChanged) {
  ASSERT_TRUE(open_site(p, session, "main", url("https://example.com/a"), SiteChange::keep_page));
  ASSERT_TRUE(open_site(p, session, "main", url("https://example.com/b"), SiteChange::keep_page));
  // With `keep_page` the view stays at `/a` although `/b` was asked for; only `load_address` takes
  // it there.
  EXPECT_EQ(fake.view(shell::kSiteView)->address, "https://example.com/a");
  ASSERT_TRUE(
      open_site(p, session, "main", url("https://example.com/b"), SiteChange::load_address));
  EXPECT_EQ(fake.view(shell::kSiteView)->address, "https://example.com/b");
}

TEST_F(SiteView, FailuresAreReturnedAndAViewAlreadyMadeStays) {
  // Creation itself fails here, so no view is left and the next call creates one again.
  fake.fail_next("view.create", "no engine");
  EXPECT_EQ(
      open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page).error(),
      "no engine");
  // This time the view is created and the failure comes afterwards, at the focus. The error is
  // returned, but the view is not taken down again.
  fake.fail_next("view.focus", "cannot focus");
  EXPECT_EQ(
      open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page).error(),
      "cannot focus");
  EXPECT_TRUE(p.views.exists(shell::kSiteView));
  // Reaching the navigation depends on the view left by the call before: without it the site would
  // be opened by creating a view instead.
  fake.fail_next("view.navigate", "cannot navigate");
  EXPECT_EQ(
      open_site(p, session, "main", url("https://example.com/x"), SiteChange::load_address).error(),
      "cannot navigate");
}

TEST(NavigationPolicy, ThePageShowsOnlyTheWebsiteAndItsFramesAlsoInlineContent) {
  using platform::FrameKind;
  // One address can get three different answers, depending on which frame asks. An early yes is
  // not final: a `data:` address is let through while the frame is unknown, and refused once it
  // turns out to be the page.
  struct Case {
    const char* address;
    bool page;   // as the main frame
    bool frame;  // as a sub-frame
    bool early;  // before the engine knows the frame
  };
  const Case cases[] = {
      {"https://example.com/page", true, true, true},
      {"http://127.0.0.1:8080/", true, true, true},
      {"about:srcdoc", false, true, true},  // an iframe's inline document
      // about: documents get no second question for the page, so an early
      // about:blank could replace it.
      {"about:blank", false, true, false},
      {"data:text/html,<p>x</p>", false, true, true},
      {"blob:https://example.com/0b8c7c40-5f0a-4a55-9d2e-1a0c3e9b2c11", false, true, true},
      {"blob:null/0b8c7c40-5f0a-4a55-9d2e-1a0c3e9b2c11", false, true, true},  // from a data: frame
      {"blob:pelt://app.pelt.localhost/0b8c7c40", false, false, false},
      {"blob:http://app.pelt.localhost/0b8c7c40", false, false, false},
      {"mailto:someone@example.com", false, false, false},
      {"file:///etc/passwd", false, false, false},
      {"javascript:alert(1)", false, false, false},
      {"pelt://app.pelt.localhost/index.html", false, false, false},
      {"http://app.pelt.localhost/index.html", false, false, false},
      {"http://ipc.pelt.localhost/", false, false, false},
      {"ftp://example.com/", false, false, false},
      {"ws://example.com/", false, false, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allows_navigation({c.address, FrameKind::main_frame}), c.page) << c.address;
    EXPECT_EQ(allows_navigation({c.address, FrameKind::sub_frame}), c.frame) << c.address;
    EXPECT_EQ(allows_navigation({c.address, FrameKind::either}), c.early) << c.address;
  }
}

TEST_F(SiteView, TheHooksApplyThePolicy) {
  const auto hooks = site_hooks(p, session);
  EXPECT_TRUE(hooks.navigation.approve({"https://example.com/", platform::FrameKind::main_frame}));
  // The same `data:` address is refused as the page and allowed in a frame, so the hook has to
  // pass the kind of frame on to the policy.
  EXPECT_FALSE(hooks.navigation.approve({"data:text/html,x", platform::FrameKind::main_frame}));
  EXPECT_TRUE(hooks.navigation.approve({"data:text/html,x", platform::FrameKind::sub_frame}));
}

TEST_F(SiteView, TheViewsDownloadsAreStaged) {
  ASSERT_TRUE(open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page));
  const auto& hooks = fake.view(shell::kSiteView)->options.hooks;
  ASSERT_TRUE(hooks.downloads.started && hooks.downloads.finished);

  // Must be in place before `started` is called, since the staging folder is made in the temporary
  // directory at that point.
  testing::TempHome home;
  const std::string temp = home.temp().string();
  // Goes in as the place the engine proposes and comes back changed to the staged file, which is
  // why it is a variable and not a literal.
  std::string destination = "/home/user/Downloads/report.pdf";
  EXPECT_EQ(hooks.downloads.started("https://example.com/report.pdf", destination),
            platform::DownloadDecision::proceed);
  EXPECT_TRUE(destination.starts_with(temp + "/Pelt-")) << destination;
  EXPECT_EQ(downloads.registry.downloads.pending.size(), 1u);
  // `false` reports a failed download; it must leave the pending list just like a finished one.
  hooks.downloads.finished("https://example.com/report.pdf", destination, false);
  EXPECT_TRUE(downloads.registry.downloads.pending.empty());
  // Closing removes the staging folder as well, so the temporary directory ends up empty.
  browser::close_downloads(downloads);
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(SiteView, FromAWorkerOpeningIsOneTripToTheUiThread) {
  fake.start_ui_thread();
  std::thread{[&] {
    ASSERT_TRUE(open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page));
  }}.join();
  // A single trip covers creation, layout and focus together, so no other work on the UI thread
  // can come between them.
  EXPECT_EQ(fake.ui_trips(), 1u);
}

TEST_F(SiteView, TwoConcurrentOpensCreateExactlyOneView) {
  fake.start_ui_thread();
  // A race between two opens would show up only now and then, hence the many rounds. The view is
  // closed before a new round, because both opens must start without one.
  for (int round = 0; round < 50; ++round) {
    if (p.views.exists(shell::kSiteView)) {
      ASSERT_TRUE(p.views.close(shell::kSiteView));
    }
    fake.clear_log();
    std::vector<Status> answers(2);
    std::vector<std::thread> workers;
    // A worker writes to its own element of a vector that no longer grows, and the answers are
    // read after the joins, so no lock is needed.
    for (auto& answer : answers) {
      workers.emplace_back([&] {
        answer = open_site(p, session, "main", url("https://example.com"), SiteChange::keep_page);
      });
    }
    for (auto& worker : workers) worker.join();
    // The open that comes second must succeed too: it finds the view already there and does not
    // create another.
    EXPECT_TRUE(answers[0] && answers[1]) << "round " << round;
    const auto log = fake.log();
    EXPECT_EQ(std::ranges::count(log, std::string{"view.create site"}), 1) << "round " << round;
  }
}

TEST_F(SiteView, NewWindowsGoToTheDefaultBrowserAndFailuresShowOneBox) {
  const auto hooks = site_hooks(p, session);
  hooks.navigation.new_window("https://example.com/other");
  hooks.navigation.new_window("mailto:someone@example.com");  // dropped silently
  hooks.navigation.new_window("about:blank");
  // Of the three addresses only the web address reaches the browser. The other two open nothing
  // and show no message either.
  EXPECT_EQ(fake.opened_addresses(), std::vector<std::string>{"https://example.com/other"});
  EXPECT_TRUE(fake.message_boxes().empty());

  fake.next_open_result = fail("no browser");
  hooks.navigation.new_window("https://example.com/again");
  // The box belongs to the failed open alone; the error's text appears in it inside full-width
  // brackets.
  ASSERT_EQ(fake.message_boxes().size(), 1u);
  EXPECT_EQ(fake.message_boxes()[0].first, "Pelt · 浏览器");
  EXPECT_EQ(fake.message_boxes()[0].second, "无法打开默认浏览器（no browser）");
}

}  // namespace
}  // namespace pelt::site
