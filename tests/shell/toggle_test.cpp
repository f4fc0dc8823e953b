#include "shell/toggle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "shell/shell_window.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::shell {
namespace {

using testing::FakePlatform;
using testing::handle_of;

const std::vector<std::string> kWake{"window.show main", "window.unminimise main",
                                     "window.focus main"};
const std::vector<std::string> kHide{"window.hide main"};

class Toggle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main"}));
    ASSERT_TRUE(p.windows.show("main"));
    ASSERT_TRUE(p.windows.focus("main"));
    fake.clear_log();
  }

  std::vector<std::string> toggle() {
    fake.clear_log();
    toggle_shell(p, full_screen);
    return fake.log();
  }

  FakePlatform fake;
  platform::Platform p = fake.platform();
  FullScreen full_screen;
};

TEST_F(Toggle, HidesTheShellWindowInFrontAndBringsItBack) {
  EXPECT_EQ(toggle(), kHide);
  EXPECT_FALSE(fake.window("main")->visible);
  EXPECT_EQ(toggle(), kWake);
  EXPECT_TRUE(fake.window("main")->visible);
  EXPECT_EQ(toggle(), kHide);
}

TEST_F(Toggle, WakesWhenTheUserLooksAtSomethingElse) {
  fake.set_active_handle(0x4200007);  // another program's window
  EXPECT_EQ(toggle(), kWake);

  fake.set_active_handle(0);  // no active window at all
  EXPECT_EQ(toggle(), kWake);

  ASSERT_TRUE(p.windows.minimise("main"));
  fake.set_active_handle(handle_of("main"));  // minimised, yet still named active
  EXPECT_EQ(toggle(), kWake);
  EXPECT_FALSE(fake.window("main")->minimised);
}

TEST_F(Toggle, WakesWhenTheDialogIsInFront) {
  ASSERT_TRUE(p.windows.create({.label = "overlay"}));
  ASSERT_TRUE(p.windows.show("overlay"));
  ASSERT_TRUE(p.windows.focus("overlay"));
  EXPECT_EQ(toggle(), (std::vector<std::string>{"window.show main", "window.unminimise main",
                                                "window.focus overlay"}));
  EXPECT_TRUE(fake.window("main")->visible);
}

// Hidden full screen, the window would come back full screen around a page
// that has left it. Whoever asked for it, full screen ends first, the bar
// is laid out again, and the window comes back as it was before.
TEST_F(Toggle, AFullScreenWindowLeavesFullScreenBeforeItHides) {
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  fake.window("main")->size = {1040, 700};
  struct Case {
    const char* by;
    bool user;
  };
  for (const Case& c : {Case{"the page", false}, Case{"F11", true}}) {
    SCOPED_TRACE(c.by);
    ASSERT_TRUE(p.windows.set_full_screen("main", true));
    full_screen = {.site = true, .by_user = c.user};
    ASSERT_TRUE(layout_views(p, "main", full_screen));
    ASSERT_EQ(fake.view("shell")->bounds.y, -40);

    EXPECT_EQ(toggle(),
              (std::vector<std::string>{"window.leave_full_screen main", "view.set_bounds shell",
                                        "view.set_bounds site", "window.hide main"}));
    EXPECT_FALSE(full_screen.site);
    EXPECT_FALSE(full_screen.by_user) << "one F11 makes it full screen again";
    EXPECT_EQ(fake.view("shell")->bounds, (base::LogicalRect{0, 0, 1040, 40}));
    EXPECT_EQ(fake.view("site")->bounds, (base::LogicalRect{0, 40, 1040, 660}));

    EXPECT_EQ(toggle(), kWake);
    EXPECT_FALSE(fake.window("main")->full_screen);
    ASSERT_TRUE(p.windows.focus("main"));
  }
  // Out of full screen, hiding is hiding alone.
  EXPECT_EQ(toggle(), kHide);
}

TEST_F(Toggle, AnyFailedQueryWakesInsteadOfHiding) {
  for (const char* query : {"window.active_native_handle", "window.native_handle",
                            "window.is_visible", "window.is_minimised"}) {
    ASSERT_TRUE(p.windows.focus("main"));
    fake.fail_next(query, "no answer");
    EXPECT_EQ(toggle(), kWake) << query;
  }
  // A visible window whose state was misread as hidden is woken too.
  fake.window("main")->visible = false;
  ASSERT_TRUE(p.windows.focus("main"));
  EXPECT_EQ(toggle(), kWake);
}

TEST_F(Toggle, NothingWithoutAShellWindow) {
  FakePlatform empty;
  auto q = empty.platform();
  toggle_shell(q, full_screen);
  EXPECT_TRUE(empty.log().empty());
}

TEST_F(Toggle, FromTheShortcutThreadItIsOneTaskThatNobodyWaitsFor) {
  fake.start_ui_thread();
  std::thread{[this] { toggle_shell(p, full_screen); }}.join();
  // The task was posted, not waited for; it ran on the UI thread, where
  // every window call is made without a further trip.
  auto hidden = [&] { return std::ranges::count(fake.log(), "window.hide main") > 0; };
  for (int i = 0; i < 200 && !hidden(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  fake.stop_ui_thread();
  EXPECT_FALSE(fake.window("main")->visible);
  EXPECT_EQ(fake.ui_trips(), 0u);
}

}  // namespace
}  // namespace pelt::shell
