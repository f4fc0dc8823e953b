#include "tray/menu_handler.hpp"

#include <gtest/gtest.h>

#include "tests/fake/fake_platform.hpp"

namespace pelt::tray {
namespace {

using testing::FakePlatform;

const std::vector<std::string> kWakeSteps = {"window.show main", "window.unminimise main",
                                             "window.focus main"};

std::vector<std::string> then(std::vector<std::string> first, std::vector<std::string> more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

struct MenuCase {
  const char* id;
  std::vector<std::string> log;      // what the platform was asked, in order
  std::vector<std::string> scripts;  // what ran in the shell page
  std::optional<int> exit;
};

class MenuHandler : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuHandler, ActsOnTheItemById) {
  const MenuCase& c = GetParam();
  FakePlatform fake;
  auto p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
  fake.window("main")->minimised = true;
  fake.clear_log();

  handle_menu(p, dialogs, c.id);

  EXPECT_EQ(fake.log(), c.log);
  EXPECT_EQ(fake.view("shell")->scripts_run, c.scripts);
  EXPECT_EQ(fake.exit_requested(), c.exit);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MenuHandler,
    ::testing::Values(MenuCase{"wake", kWakeSteps, {}, std::nullopt},
                      MenuCase{"settings",
                               then(kWakeSteps, {"view.eval shell"}),
                               {"window.openSettings?.()"},
                               std::nullopt},
                      MenuCase{"quit", {"exit 0"}, {}, 0},
                      // Anything else is not ours: no wake, no script, no exit.
                      MenuCase{"Quit", {}, {}, std::nullopt}, MenuCase{"", {}, {}, std::nullopt},
                      MenuCase{"settings ", {}, {}, std::nullopt},
                      MenuCase{"退出青舟", {}, {}, std::nullopt}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string{info.param.id}) {
        if (std::isalnum(static_cast<unsigned char>(c)))
          name += c;
      }
      return std::to_string(info.index) + "_" + name;
    });

TEST(MenuHandlerSettings, WithoutTheShellPageStillWakes) {
  FakePlatform fake;
  auto p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  fake.clear_log();

  handle_menu(p, dialogs, "settings");

  EXPECT_EQ(fake.log(), kWakeSteps);
}

TEST(MenuHandlerSettings, WithADialogUpTheOverlayKeepsTheFocusAndThePageIsAskedAgain) {
  FakePlatform fake;
  auto p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
  ASSERT_TRUE(p.windows.create({.label = "overlay"}));
  fake.window("overlay")->visible = true;
  fake.clear_log();

  handle_menu(p, dialogs, "settings");

  EXPECT_EQ(fake.log(), (std::vector<std::string>{"window.show main", "window.unminimise main",
                                                  "window.focus overlay", "view.eval shell"}));
  EXPECT_EQ(fake.view("shell")->scripts_run, std::vector<std::string>{"window.openSettings?.()"});
}

TEST(MenuHandlerSettings, FailuresAreIgnored) {
  FakePlatform fake;
  auto p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
  fake.fail_next("window.show", "gone");
  fake.fail_next("view.eval", "engine busy");
  fake.clear_log();

  handle_menu(p, dialogs, "settings");

  // The remaining wake steps still ran; nothing was thrown or reported.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"window.unminimise main", "window.focus main"}));
  EXPECT_TRUE(fake.message_boxes().empty());
}

TEST(MenuHandlerQuit, LeavesTheWindowsAsTheyAre) {
  FakePlatform fake;
  auto p = fake.platform();
  shell::FullScreen full_screen;
  frame::Dialogs dialogs{full_screen};
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.windows.show("main"));
  fake.clear_log();

  handle_menu(p, dialogs, "quit");

  EXPECT_EQ(fake.exit_requested(), 0);
  EXPECT_TRUE(fake.window("main")->visible);
  EXPECT_EQ(fake.log(), std::vector<std::string>{"exit 0"});
}

}  // namespace
}  // namespace pelt::tray
