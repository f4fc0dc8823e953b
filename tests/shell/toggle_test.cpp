#include "shell/toggle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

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
    toggle_shell(p);
    return fake.log();
  }

  FakePlatform fake;
  platform::Platform p = fake.platform();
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
  toggle_shell(q);
  EXPECT_TRUE(empty.log().empty());
}

TEST_F(Toggle, FromTheShortcutThreadItIsOneTaskThatNobodyWaitsFor) {
  fake.start_ui_thread();
  std::thread{[this] { toggle_shell(p); }}.join();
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
