#include "shell/wake.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/fake/fake_platform.hpp"

namespace pelt::shell {
namespace {

using testing::FakePlatform;

TEST(WakeShell, ShowsRestoresAndFocusesTheShellWindow) {
  FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  fake.window("main")->minimised = true;
  fake.clear_log();

  wake_shell(p);

  EXPECT_EQ(fake.log(), (std::vector<std::string>{"window.show main", "window.unminimise main",
                                                  "window.focus main"}));
  EXPECT_TRUE(fake.window("main")->visible);
  EXPECT_FALSE(fake.window("main")->minimised);
}

TEST(WakeShell, AVisibleDialogKeepsTheFocus) {
  FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.windows.create({.label = "overlay"}));
  fake.window("overlay")->visible = true;
  fake.clear_log();

  wake_shell(p);
  EXPECT_EQ(fake.log().back(), "window.focus overlay");

  // A hidden overlay, or one whose state cannot be read, leaves the focus to main.
  fake.window("overlay")->visible = false;
  wake_shell(p);
  EXPECT_EQ(fake.log().back(), "window.focus main");
  fake.window("overlay")->visible = true;
  fake.fail_next("window.is_visible", "unknown");
  wake_shell(p);
  EXPECT_EQ(fake.log().back(), "window.focus main");
}

TEST(WakeShell, FailuresAreIgnoredAndNoWindowMeansNothing) {
  FakePlatform fake;
  auto p = fake.platform();
  wake_shell(p);
  EXPECT_TRUE(fake.log().empty());

  ASSERT_TRUE(p.windows.create({.label = "main"}));
  fake.fail_next("window.show", "cannot show");
  wake_shell(p);
  EXPECT_EQ(fake.log().back(), "window.focus main");
}

TEST(WakeShell, FromAnotherThreadItIsOneTripToTheUiThread) {
  FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.windows.create({.label = "overlay"}));
  fake.start_ui_thread();
  std::thread{[&] { wake_shell(p); }}.join();
  EXPECT_EQ(fake.ui_trips(), 1u);
  EXPECT_TRUE(fake.window("main")->visible);
}

}  // namespace
}  // namespace pelt::shell
